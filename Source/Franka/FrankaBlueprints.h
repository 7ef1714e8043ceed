#pragma once

#include <vector>

#include "Source/FrontEnd/RobotBlueprint.h"

namespace Kestrova {
namespace Robotics {

/// The blueprints of the Franka robot support: "Franka Emika Panda".
std::vector<RobotBlueprint> frankaBlueprints();

}  // namespace Robotics
}  // namespace Kestrova
