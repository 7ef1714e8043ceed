#pragma once

#include <memory>
#include <optional>

#include <Eigen/Geometry>

#include "Host/Vision/MarkerConfiguration.h"
#include "Source/Calibration/HandEyeCalibrationPatternGenerator.h"

namespace Kestrova {

class SharedImage;

namespace Robotics {

/// What a hand-eye calibration pattern needs from the cameras, supplied by the
/// application that runs the pattern: take a capture, and report per camera
/// (0 first, 1 second) the latest image, the image with the detected marker
/// drawn on it, and the marker pose detected in it.
///
/// Threads: every call comes from the thread running the pattern.
class HandEyeCalibrationDataCapture
{
public:
	virtual ~HandEyeCalibrationDataCapture() = default;

	/// Takes a new capture with every camera; true when it was taken.
	virtual bool capture() = 0;
	virtual HandEyeCalibrationPatternGenerator::DataCaptureMode captureMode() const = 0;
	virtual std::shared_ptr<SharedImage> cameraImage(int camera) const = 0;
	virtual std::shared_ptr<SharedImage> markerImage(int camera) const = 0;
	virtual std::optional<Eigen::Isometry3d> detectedMarkerPose(int camera) const = 0;
	virtual MarkerConfiguration markerConfiguration() const = 0;
};

}  // namespace Robotics
}  // namespace Kestrova
