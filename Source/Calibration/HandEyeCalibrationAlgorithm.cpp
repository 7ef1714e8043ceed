/*
 * Robot hand-eye calibration. The constructor names the two sample containers after their sources
 * and applies HandEyeInputs::presetForRobot. createCompatible accepts the data only when
 * HandEyeInputs finds a robot stream, then creates the algorithm for the caller to own.
 */
#include "Source/Calibration/HandEyeCalibrationAlgorithm.h"

#include "Source/Calibration/HandEyeInputs.h"
#include "Source/Tracking/RobotTrackingStream.h"

namespace Kestrova {
namespace Robotics {

HandEyeCalibrationAlgorithm::HandEyeCalibrationAlgorithm(RobotTrackingStream* robotStream, TrackingStream* otherStream)
	: LiveHandEyeCalibrationAlgorithm(robotStream, otherStream)
{
	// The hand samples come from the robot stream and the eye samples from the other stream.
	handSamples().setName("RobotSamples");
	eyeSamples().setName("TrackingSamples");
	HandEyeInputs::presetForRobot(*this);
}

HandEyeCalibrationAlgorithm::~HandEyeCalibrationAlgorithm() = default;

bool HandEyeCalibrationAlgorithm::createCompatible(const DataList& data, Algorithm** algorithm)
{
	const HandEyeInputs inputs = HandEyeInputs::from(data);
	if (!inputs.robot)
		return false;
	if (algorithm)
	{
		auto* created = new HandEyeCalibrationAlgorithm(inputs.robot, inputs.other);
		HandEyeInputs::presetForRobot(*created);
		*algorithm = created;
	}
	return true;
}

}  // namespace Robotics
}  // namespace Kestrova
