/*
 * Helpers shared by the joint-space generators. One picks the cycle's joint positions, falling
 * back on the start state; the other checks a vector's length against the model.
 */
#include "Source/Control/MotionGenerators/JointSetpoints.h"

#include "Source/Runtime/RobotInstance.h"

namespace Kestrova {
namespace Robotics {

const Eigen::VectorXd& currentJointPositions(const ControlIterationInfo& info, const RobotState& startState)
{
	if (info.robotState)
		return info.robotState->jointState.position.desiredOrMeasured();
	return startState.jointState.position.desiredOrMeasured();
}

bool matchesModel(const Eigen::VectorXd& jointPositions, const RobotState& state)
{
	// False without a robot instance, before the model is dereferenced.
	return state.instance && jointPositions.size() == static_cast<Eigen::Index>(state.instance->model()->numberOfJoints());
}

}  // namespace Robotics
}  // namespace Kestrova
