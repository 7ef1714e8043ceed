#pragma once

#include <string>

namespace Kestrova {
namespace Robotics {

/// Names of the robot types with a blueprint and an embedded description. They are
/// compared as exact strings. Every source file that includes this header holds
/// its own copy, built by its static initialiser and read-only afterwards.
namespace SupportedRobotTypes {

const std::string FrankaPanda = "Franka Emika Panda";
const std::string FrankaPandaHand = "Franka Emika Panda + Hand";
const std::string UR5 = "Universal Robots UR5";
const std::string UR5e = "Universal Robots UR5e";
const std::string UR10 = "Universal Robots UR10";
const std::string UR10e = "Universal Robots UR10e";

}  // namespace SupportedRobotTypes
}  // namespace Robotics
}  // namespace Kestrova
