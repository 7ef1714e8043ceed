#pragma once

#include <vector>

#include "Source/FrontEnd/RobotBlueprint.h"

namespace Kestrova {
namespace Robotics {

/// The blueprints of the Universal Robots support: "Universal Robots UR5e".
std::vector<RobotBlueprint> urBlueprints();

}  // namespace Robotics
}  // namespace Kestrova
