#pragma once

#include <Eigen/Core>

#include "Source/Control/ControlIterationInfo.h"

namespace Kestrova {
namespace Robotics {

/// The cycle's desired-or-measured joint positions: where the robot was last
/// commanded to be, else where it is. Falls back on the start state when a
/// driver steps without a state, so that a generator never invents a position.
const Eigen::VectorXd& currentJointPositions(const ControlIterationInfo& info, const RobotState& startState);

/// Whether the vector has one entry per joint of the state's robot model.
bool matchesModel(const Eigen::VectorXd& jointPositions, const RobotState& state);

}  // namespace Robotics
}  // namespace Kestrova
