#pragma once

#include "Host/Vision/LiveHandEyeCalibrationAlgorithm.h"

namespace Kestrova {
namespace Robotics {

class RobotTrackingStream;

/// The host's live hand-eye calibration with a robot tracking stream as the
/// hand and any other tracking stream (a camera, a tracker) as the eye; the
/// computation and the panel are the host's. Threads as in the host base.
class HandEyeCalibrationAlgorithm : public LiveHandEyeCalibrationAlgorithm
{
public:
	/// Names the sample containers "RobotSamples" and "TrackingSamples" and
	/// presets the method and the robot instrument (see HandEyeInputs).
	HandEyeCalibrationAlgorithm(RobotTrackingStream* robotStream, TrackingStream* otherStream);
	~HandEyeCalibrationAlgorithm() override;

	/// True for exactly two tracking streams, one of them a robot tracking
	/// stream; with `algorithm` given, also creates the algorithm there (owned by the caller).
	static bool createCompatible(const DataList& data, Algorithm** algorithm = nullptr);
};

}  // namespace Robotics
}  // namespace Kestrova
