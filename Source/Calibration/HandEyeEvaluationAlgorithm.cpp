/*
 * Adds a factory to the live hand-eye evaluation that accepts a data list only when HandEyeInputs
 * finds a robot stream in it. When given somewhere to put the result, it builds an evaluation over
 * the robot and other streams with the robot preset applied.
 */
#include "Source/Calibration/HandEyeEvaluationAlgorithm.h"

#include "Source/Calibration/HandEyeInputs.h"
#include "Source/Tracking/RobotTrackingStream.h"

namespace Kestrova {
namespace Robotics {

HandEyeEvaluationAlgorithm::HandEyeEvaluationAlgorithm(RobotTrackingStream* robotStream, TrackingStream* otherStream)
	: LiveHandEyeEvaluationAlgorithm(robotStream, otherStream)
{}

HandEyeEvaluationAlgorithm::~HandEyeEvaluationAlgorithm() = default;

bool HandEyeEvaluationAlgorithm::createCompatible(const DataList& data, Algorithm** algorithm)
{
	const HandEyeInputs inputs = HandEyeInputs::from(data);
	if (!inputs.robot)
		return false;
	// With a null algorithm pointer this only reports whether the data fits, and nothing is
	// created. Otherwise the caller receives the new object and is responsible for it.
	if (algorithm)
	{
		auto* created = new HandEyeEvaluationAlgorithm(inputs.robot, inputs.other);
		HandEyeInputs::presetForRobot(*created);
		*algorithm = created;
	}
	return true;
}

}  // namespace Robotics
}  // namespace Kestrova
