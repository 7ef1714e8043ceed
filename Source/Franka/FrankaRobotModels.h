#pragma once

#include <memory>

namespace Kestrova {
namespace Robotics {

class RobotModel;

/// The Panda arm without hand ("panda_arm", effector = flange "panda_link8"),
/// loaded from the embedded description on first use and shared by every caller.
/// Throws when the description cannot be loaded; the next call tries again.
std::shared_ptr<const RobotModel> frankaPandaArmRobotModel();
/// The Panda arm with its gripper hand ("panda_manipulator", effector
/// "panda_hand_tcp"), loaded and shared the same way.
std::shared_ptr<const RobotModel> frankaPandaArmHandRobotModel();

}  // namespace Robotics
}  // namespace Kestrova
