#pragma once

// What the files implementing RobotGoalSubcontroller share; included by them alone.

#include "Source/ControlPanels/RobotGoalSubcontroller.h"

namespace Kestrova {
namespace Robotics {

namespace GoalPanel {

inline const char* const logCategory = "RobotGoalSubcontroller";

}  // namespace GoalPanel
}  // namespace Robotics
}  // namespace Kestrova
