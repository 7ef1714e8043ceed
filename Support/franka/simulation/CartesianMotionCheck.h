#pragma once

#include <cstdint>
#include <optional>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "Support/franka/simulation/ErrorFlags.h"

namespace franka {
namespace simulation {

/// Checks Cartesian pose commands as the robot does, in Cartesian space: the
/// translational and rotational velocity, acceleration and jerk of the
/// commanded end-effector pose, and the velocity, acceleration and jerk of the
/// elbow (joint 3), each against the robot's limits. Derivatives are taken
/// against the last command the robot followed, over the cycles between them
/// (so a client that misses cycles shows no discontinuity). Also keeps that
/// command's velocity and acceleration, which the robot publishes, and its
/// extrapolation over cycles without a command.
///
/// Used under the simulated controller's lock only.
class CartesianMotionCheck
{
public:
	using Vector6d = Eigen::Matrix<double, 6, 1>;

	/// A motion starts here, at rest.
	void reset(const Eigen::Isometry3d& O_T_EE, double elbow);

	/// The violated limit of the pose commanded `span` cycles after the last
	/// followed command (`previousSpan` cycles lay between that one and the one
	/// before), if any. On the motion's first command any violation means it does
	/// not start where the robot is. Remembers the command for accept().
	std::optional<ErrorFlag> checkPose(
		const Eigen::Isometry3d& O_T_EE, std::uint64_t span, std::uint64_t previousSpan, bool first);
	/// The same for the elbow that the pose's joints have (joint 3, rad).
	std::optional<ErrorFlag> checkElbow(double elbow, bool first);
	/// The checked command is followed: it becomes the last one.
	void accept();

	/// The last followed command moved on at its velocity and acceleration for
	/// `cycles` cycles without a new one.
	Eigen::Isometry3d commandedPose(std::uint64_t cycles) const;
	/// Linear (m/s), then angular (rad/s); likewise the acceleration.
	Vector6d commandedVelocity(std::uint64_t cycles) const;
	const Vector6d& commandedAcceleration() const { return m_acceleration; }

private:
	struct Candidate
	{
		Eigen::Isometry3d pose = Eigen::Isometry3d::Identity();
		Vector6d velocity = Vector6d::Zero();
		Vector6d acceleration = Vector6d::Zero();
		double elbow = 0.0;
		double elbowVelocity = 0.0;
		double elbowAcceleration = 0.0;
		double span = 1.0;
		double between = 1.0;
	};

	Eigen::Isometry3d m_pose = Eigen::Isometry3d::Identity();
	Vector6d m_velocity = Vector6d::Zero();
	Vector6d m_acceleration = Vector6d::Zero();
	double m_elbow = 0.0;
	double m_elbowVelocity = 0.0;
	double m_elbowAcceleration = 0.0;
	Candidate m_candidate;
};

}  // namespace simulation
}  // namespace franka
