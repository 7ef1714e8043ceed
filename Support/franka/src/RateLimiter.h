#pragma once

#include <array>

#include <Eigen/Core>

#include <franka/robot_state.h>

#include "Support/franka/src/PandaLimits.h"

namespace franka {
namespace detail {

/// Shapes commands so that their velocity, acceleration and jerk, taken as
/// differences over one cycle against the last commanded values of the state
/// the client answers, stay within LimiterValues; the command is then
/// integrated back from the limited velocity. The jerk limit is never given
/// up; the acceleration is held low enough that the velocity can still level
/// off at its limit without breaking the jerk limit. A command that is not a
/// number is passed on unchanged (the robot refuses it). A limited command may
/// lag behind the wanted one and overshoot it.
///
/// Pure functions; they allocate nothing and may run on any thread.
namespace RateLimiter {

/// The velocity to command next for one quantity, from the wanted velocity and
/// the last commanded velocity and acceleration.
double limitVelocity(double wanted, double lastVelocity, double lastAcceleration, const PandaLimits::Motion& limits);
/// The same for a vector quantity, whose norm is limited (translation, rotation).
Eigen::Vector3d limitVelocity(const Eigen::Vector3d& wanted, const Eigen::Vector3d& lastVelocity,
	const Eigen::Vector3d& lastAcceleration, const PandaLimits::Motion& limits);

/// Against q_d, dq_d and ddq_d.
std::array<double, 7> limitJointPositions(const std::array<double, 7>& commanded, const RobotState& last);
/// Against dq_d and ddq_d.
std::array<double, 7> limitJointVelocities(const std::array<double, 7>& commanded, const RobotState& last);
/// Against tau_J_d: at most the torque-rate step per cycle.
std::array<double, 7> limitTorques(const std::array<double, 7>& commanded, const RobotState& last);
/// Against O_T_EE_c, O_dP_EE_c and O_ddP_EE_c: translation and rotation each limited by its norm.
std::array<double, 16> limitCartesianPose(const std::array<double, 16>& commanded, const RobotState& last);
/// The elbow's joint-3 position against elbow_c, delbow_c and ddelbow_c; its sign passes unchanged.
std::array<double, 2> limitElbow(const std::array<double, 2>& commanded, const RobotState& last);

}  // namespace RateLimiter
}  // namespace detail
}  // namespace franka
