#pragma once

#include <memory>
#include <string>

namespace Kestrova {
namespace Robotics {

class RobotModel;

/// The kinematic models of the UR arms, from the embedded descriptions. Each is
/// loaded once per process on first use (concurrent first callers wait for the
/// one load) and shared afterwards. A description that cannot be loaded throws
/// std::runtime_error, and the next call tries again.
std::shared_ptr<const RobotModel> UR5ArmRobotModel();
std::shared_ptr<const RobotModel> UR5eArmRobotModel();
std::shared_ptr<const RobotModel> UR10ArmRobotModel();
std::shared_ptr<const RobotModel> UR10eArmRobotModel();

/// The model for one of the four UR type names; null for any other name.
std::shared_ptr<const RobotModel> urRobotModelForType(const std::string& robotType);

}  // namespace Robotics
}  // namespace Kestrova
