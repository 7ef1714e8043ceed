/*
 * Builds the robot variants of the hand-eye algorithms from a data list. HandEyeInputs::from
 * accepts exactly two tracking streams and takes the robot stream as the hand, whichever position
 * it holds. createCompatible rejects the data when no robot stream was found and allocates only
 * when a destination pointer is given.
 */
#include "Source/Calibration/HandEyeAlgorithms.h"

#include "Source/Tracking/RobotTrackingStream.h"

namespace Kestrova {
namespace Robotics {

HandEyeInputs HandEyeInputs::from(const DataList& data)
{
	HandEyeInputs inputs;
	// Any other count returns the default inputs, which createCompatible rejects by their missing
	// robot.
	if (data.size() != 2)
		return inputs;
	auto* first = dynamic_cast<TrackingStream*>(data[0]);
	auto* second = dynamic_cast<TrackingStream*>(data[1]);
	if (!first || !second)
		return inputs;
	// The first position wins when both are robot streams; for example [camera, robot] gives the
	// robot as hand and the camera as other.
	if (auto* robot = dynamic_cast<RobotTrackingStream*>(first))
		inputs = {robot, second};
	else if (auto* robotSecond = dynamic_cast<RobotTrackingStream*>(second))
		inputs = {robotSecond, first};
	return inputs;
}

HandEyeCalibrationAlgorithm::HandEyeCalibrationAlgorithm(RobotTrackingStream* robot, TrackingStream* other)
	: LiveHandEyeCalibrationAlgorithm(robot, other)
{
}

bool HandEyeCalibrationAlgorithm::createCompatible(const DataList& data, Algorithm** algorithm)
{
	HandEyeInputs inputs = HandEyeInputs::from(data);
	if (!inputs.robot)
		return false;
	// With a null destination this only answers whether the data fits; otherwise the caller owns
	// the new object.
	if (algorithm)
		*algorithm = new HandEyeCalibrationAlgorithm(inputs.robot, inputs.other);
	return true;
}

HandEyeEvaluationAlgorithm::HandEyeEvaluationAlgorithm(RobotTrackingStream* robot, TrackingStream* other)
	: LiveHandEyeEvaluationAlgorithm(robot, other)
{
}

bool HandEyeEvaluationAlgorithm::createCompatible(const DataList& data, Algorithm** algorithm)
{
	HandEyeInputs inputs = HandEyeInputs::from(data);
	if (!inputs.robot)
		return false;
	if (algorithm)
		*algorithm = new HandEyeEvaluationAlgorithm(inputs.robot, inputs.other);
	return true;
}

}  // namespace Robotics
}  // namespace Kestrova
