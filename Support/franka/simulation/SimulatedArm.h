#pragma once

#include <array>
#include <optional>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include <franka/robot_state.h>

#include "Support/franka/simulation/CartesianMotionCheck.h"
#include "Support/franka/simulation/ErrorFlags.h"
#include "Support/franka/simulation/FollowedJoints.h"
#include "Support/franka/simulation/SimulatedPanda.h"
#include "Support/franka/src/PandaModel.h"

namespace franka {
namespace simulation {

/// The simulated controller's arm: its measured joints, the command it follows
/// (position, velocity, acceleration, torque), its end-effector frames, load and
/// the torques pushed on it from outside. It checks each command of a control
/// loop against the robot's limits and follows it, carries on through cycles
/// without one, and integrates its dynamics under torque commands; it knows
/// nothing of modes, clients or control loops beyond the kind of command.
///
/// Each command is checked against the one before, over one cycle; a cycle
/// without a command continues the last one at its velocity and acceleration,
/// and the next command is checked against that continuation (which the robot
/// publishes as the last commanded values, so a client that shapes its commands
/// against them stays within the limits), or else against the command followed
/// last, over the cycles since.
///
/// Used under the simulated controller's lock only.
class SimulatedArm
{
public:
	using Vector7d = detail::Vector7d;
	using CommandKind = SimulatedPanda::CommandKind;
	using Command = SimulatedPanda::Command;

	/// At rest at the given joints, with the nominal end effector F_T_NE at the flange.
	SimulatedArm(const Vector7d& joints, const Eigen::Isometry3d& F_T_NE);

	/// The arm stops where it is and holds.
	void holdStill();
	/// A control loop of this kind starts, holding where the arm is.
	void beginMotion(CommandKind kind);
	bool atRest() const;

	/// Checks a command of a control loop of this kind and follows it; the
	/// violated limit otherwise. `first` for the loop's first command, which must
	/// start where the arm is.
	std::optional<ErrorFlag> follow(CommandKind kind, const Command& command, bool first);
	/// A cycle without a command: the arm goes on with what it was commanded,
	/// at its acceleration for the first few such cycles, then at its velocity.
	void continueWithoutCommand(CommandKind kind);
	/// One cycle of rigid-body dynamics under the commanded torques (gravity is
	/// compensated by the robot); the violated limit, if any.
	std::optional<ErrorFlag> integrateTorques();
	/// Whether a torque pushed on from outside exceeds its joint's threshold.
	bool pushedBeyond(const std::array<double, 7>& torqueThresholds) const;

	void setExternalTorque(const std::array<double, 7>& torques) { m_externalTorque = detail::PandaModel::toVector(torques); }
	void setLoad(const detail::Load& load) { m_load = load; }
	void setNE_T_EE(const Eigen::Isometry3d& NE_T_EE) { m_NE_T_EE = NE_T_EE; }

	/// Fills the state's joints, commanded values, poses, frames, load and torques.
	void writeState(RobotState& state) const;

private:
	/// The robot's flags for the joint checks of one kind of command.
	struct JointCheckFlags
	{
		ErrorFlag position;
		ErrorFlag velocity;
		ErrorFlag acceleration;
		ErrorFlag jerk;
		ErrorFlag start;
	};
	static const JointCheckFlags jointCommandFlags;
	static const JointCheckFlags poseCommandFlags;

	static std::optional<ErrorFlag> violatedJointLimit(
		const FollowedJoints::Derivatives& derivatives, bool first, const JointCheckFlags& flags);
	/// Checks joint positions against the limits and follows them; the violated
	/// limit, named by the flags of the command's kind, otherwise.

	Eigen::Isometry3d F_T_EE() const { return m_F_T_NE * m_NE_T_EE; }
	std::optional<ErrorFlag> followJoints(const Vector7d& target, bool first, const JointCheckFlags& flags);
	/// A pose command: checked in Cartesian space, then as the joints that reach it.
	std::optional<ErrorFlag> followPose(const Command& command, bool first);
	std::optional<ErrorFlag> followTorques(const Vector7d& torques);
	/// Joint positions that put the flange at the pose, found from the commanded
	/// joints, with joint 3 held at the elbow when one is given; empty when the
	/// pose cannot be reached from there.
	std::optional<Vector7d> inverseKinematics(const Eigen::Isometry3d& O_T_F, std::optional<double> elbow) const;

	// Measured joints, and the commanded position, velocity, acceleration and torque.
	Vector7d m_q;
	Vector7d m_dq = Vector7d::Zero();
	Vector7d m_qc;
	Vector7d m_dqc = Vector7d::Zero();
	Vector7d m_ddqc = Vector7d::Zero();
	Vector7d m_tauc = Vector7d::Zero();
	FollowedJoints m_followed;
	/// The pose commands of a Cartesian control loop, checked in Cartesian space.
	std::optional<CartesianMotionCheck> m_cartesian;
	Eigen::Isometry3d m_F_T_NE;
	Eigen::Isometry3d m_NE_T_EE = Eigen::Isometry3d::Identity();
	detail::Load m_load;
	Vector7d m_externalTorque = Vector7d::Zero();
};

}  // namespace simulation
}  // namespace franka
