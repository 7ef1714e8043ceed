#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include <franka/control_types.h>
#include <franka/duration.h>
#include <franka/robot_state.h>

#include "Source/Runtime/RobotState.h"

namespace Kestrova {
namespace Robotics {

class RobotInstance;

/// The one place where the Panda library's units and records meet the plug-in's:
/// metres and column-major 4x4 arrays there, millimetres and Isometry3d here.
/// Only translations change (x 1000 inwards, / 1000 outwards). All functions are
/// pure apart from reading the host clock and the instance's effector override,
/// and may run on any thread at once.

/// The duration in whole milliseconds.
std::uint64_t frankaTimeToTimestamp(const franka::Duration& time);
/// A column-major pose in metres as a transform in millimetres.
Eigen::Isometry3d frankaPoseToIsom3(const std::array<double, 16>& pose);
/// A transform in millimetres as a column-major pose in metres.
std::array<double, 16> isom3ToFrankaPose(const Eigen::Isometry3d& pose);
/// The first seven entries, unchanged (rad). Throws std::invalid_argument for a
/// vector of fewer than seven entries.
franka::JointPositions jointPositionToFrankaJointPosition(const Eigen::VectorXd& jointPositions);

/// The robot's state as a plug-in state of the instance (which must not be null):
/// measured and desired joint positions and velocities; flange poses (the
/// robot's end-effector poses without its F_T_EE) and effector poses (the flange
/// poses followed by the instance's override, or else the model's nominal
/// flange-to-effector transform, the identity for the Panda arm), each measured,
/// desired and commanded; the robot's time and the host's wall-clock time in ms.
RobotState frankaRobotStateToRobotState(const franka::RobotState& state, const std::shared_ptr<const RobotInstance>& instance);

/// The same conversion into a state made before by frankaRobotStateToRobotState
/// for the same instance, reusing its storage: nothing is allocated. The
/// override is passed in, so that a caller converting many states reads it once.
void updateRobotStateFromFranka(
	RobotState& target, const franka::RobotState& state, const std::optional<Eigen::Isometry3d>& flange_T_effector_override);

}  // namespace Robotics
}  // namespace Kestrova
