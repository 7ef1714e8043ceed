#pragma once

#include <memory>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "Host/Vision/MarkerConfiguration.h"

namespace Kestrova {

class SharedImage;

/// Finds the calibration board of a MarkerConfiguration in an image and
/// estimates its pose in the camera frame from the camera's intrinsic
/// calibration (OpenCV's board detectors and solvePnP).
///
/// Use: set the camera parameters and the marker configuration, call
/// detectMarker on an image, then pose. Not synchronised: one object per
/// thread. The two virtual operations let a caller substitute another detector.
class MarkerDetection
{
public:
	using Distortion = Eigen::Matrix<double, 5, 1>;

	MarkerDetection();
	virtual ~MarkerDetection();
	MarkerDetection(const MarkerDetection&) = delete;
	MarkerDetection& operator=(const MarkerDetection&) = delete;

	/// The 3x3 camera matrix (pixels) and the distortion coefficients k1, k2, p1, p2, k3.
	void setCameraParameters(const Eigen::Matrix3d& intrinsicMatrix, const Distortion& distortion);
	void setMarkerConfiguration(const MarkerConfiguration& configuration);
	const MarkerConfiguration& markerConfiguration() const;

	/// True when the whole board was found in the image (8-bit grey or colour).
	/// `markerImage`, when given, receives a colour copy of the image with the
	/// found points drawn on it (or the plain copy when nothing was found).
	virtual bool detectMarker(const SharedImage& image, SharedImage* markerImage = nullptr);

	/// The pose of the board found by the last detectMarker in the camera frame
	/// (camera_T_marker, millimetres). A matrix of zeros when there is none: no
	/// board found, no usable camera matrix, or an estimate that failed.
	/// `meanReprojectionError` receives the mean distance in pixels between the
	/// found points and the board points projected with that pose (unchanged
	/// when there is no pose); `imagePoints` the found points.
	virtual Eigen::Matrix4d pose(
		double* meanReprojectionError = nullptr, std::vector<Eigen::Vector2d>* imagePoints = nullptr) const;

	/// The board points in the marker frame (millimetres), in detection order.
	std::vector<Eigen::Vector3d> objectPoints() const;
	/// Why the last detectMarker or pose gave no result; empty after a success.
	std::string lastError() const;

private:
	struct Impl;
	std::unique_ptr<Impl> m_impl;
};

}  // namespace Kestrova
