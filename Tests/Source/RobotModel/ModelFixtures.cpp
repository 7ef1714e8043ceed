#include "Tests/Source/RobotModel/ModelFixtures.h"

#include <mutex>

#include "Source/Common/IO.h"

namespace Kestrova {
namespace Robotics {
namespace Testing {

void registerPathHandlersOnce()
{
	// The function-local once_flag runs registration a single time, even when several tests or
	// threads call this. If the registration throws, the flag stays unset and the next call tries
	// again.
	static std::once_flag once;
	std::call_once(once, [] { IO::registerDefaultPathHandlers(); });
}

EmbeddedRobot pandaArm()
{
	// The arm-only Panda repeats panda_link8 in the last two frame slots, while the hand variant
	// ends in panda_hand_tcp.
	return {"Panda", "robres://Robots/franka/franka_description", "urdf/panda_arm.urdf", "urdf/panda_arm.srdf", "panda_arm",
		{"panda_link0", "panda_link8", "panda_link8"}};
}

EmbeddedRobot pandaArmHand()
{
	return {"PandaHand", "robres://Robots/franka/franka_description", "urdf/panda_arm_hand.urdf", "urdf/panda_arm_hand.srdf",
		"panda_manipulator", {"panda_link0", "panda_link8", "panda_hand_tcp"}};
}

EmbeddedRobot urArm(const std::string& arm)
{
	// The arm name appears twice in each path, so urArm("ur5e") reads urdf/ur5e/ur5e.urdf and
	// urdf/ur5e/ur5e.srdf. The label is the arm name itself.
	return {arm, "robres://Robots/universal_robot/ur_description", "urdf/" + arm + "/" + arm + ".urdf",
		"urdf/" + arm + "/" + arm + ".srdf", "ur_manipulator", {"base_link", "tool0", "tool0"}};
}

RobotModel loadEmbedded(const EmbeddedRobot& robot)
{
	registerPathHandlersOnce();
	return RobotModel::loadFromFiles(robot.directory, robot.urdf, robot.srdf, robot.group, robot.frames);
}

Eigen::VectorXd groupStateVector(const RobotModel& model, const std::string& state)
{
	const auto values = model.groupStates().at(state).jointValues;
	// jointNames(true) gives the movable joints in tree-vector order, so slot i of q belongs to
	// names[i]. Joints the state doesn't list stay 0.
	const auto names = model.jointNames(true);
	Eigen::VectorXd q = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(names.size()));
	for (size_t i = 0; i < names.size(); ++i)
	{
		const auto found = values.find(names[i]);
		// Only the first value of each joint's list is taken. For example, a state listing joint_1
		// as {0.5} sets that slot to 0.5.
		if (found != values.end())
			q(static_cast<Eigen::Index>(i)) = found->second.at(0);
	}
	return q;
}

}  // namespace Testing
}  // namespace Robotics
}  // namespace Kestrova
