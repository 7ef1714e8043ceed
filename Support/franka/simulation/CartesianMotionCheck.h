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
/// elbow (joint 3), each against the robot's limits, as differences over one
/// cycle against the last commanded values, which the robot publishes; a cycle
/// without a command continues them at their velocity and acceleration. After
/// cycles the client missed (a loaded test machine), a command is also judged
/// against the command followed last, over the cycles since, as the joints are.
///
/// Used under the simulated controller's lock only.
class CartesianMotionCheck
{
public:
	using Vector6d = Eigen::Matrix<double, 6, 1>;

	/// A motion starts here, at rest.
	void reset(const Eigen::Isometry3d& O_T_EE, double elbow);

	/// The violated limit of the pose commanded for the next cycle, if any. On
	/// the motion's first command any violation means it does not start where
	/// the robot is. Remembers the command for accept().
	std::optional<ErrorFlag> checkPose(const Eigen::Isometry3d& O_T_EE, bool first);
	/// The same for the elbow that the pose's joints have (joint 3, rad).
	std::optional<ErrorFlag> checkElbow(double elbow, bool first);
	/// The checked command is followed: it becomes the last one.
	void accept();
	/// A cycle without a command: the last one moves on at its velocity, and
	/// with its acceleration while `accelerating` (else the acceleration ends).
	void continueOneCycle(bool accelerating);

	const Eigen::Isometry3d& pose() const { return m_commanded.pose; }
	/// Linear (m/s), then angular (rad/s); likewise the acceleration.
	const Vector6d& velocity() const { return m_commanded.velocity; }
	const Vector6d& acceleration() const { return m_commanded.acceleration; }

private:
	/// A commanded pose and elbow with their velocities and accelerations.
	struct Motion
	{
		Eigen::Isometry3d pose = Eigen::Isometry3d::Identity();
		Vector6d velocity = Vector6d::Zero();
		Vector6d acceleration = Vector6d::Zero();
		double elbow = 0.0;
		double elbowVelocity = 0.0;
		double elbowAcceleration = 0.0;
	};

	/// The last commanded values (continued through cycles without a command).
	Motion m_commanded;
	/// The command followed last, and the cycles since.
	Motion m_followed;
	std::uint64_t m_cyclesSince = 1;
	std::uint64_t m_previousSpan = 1;
	/// The command being checked.
	Motion m_candidate;
};

}  // namespace simulation
}  // namespace franka
