#pragma once

#include <array>

#include <Eigen/Geometry>

#include "Support/ur_rtde/simulation/TrapezoidProfile.h"
#include "Support/ur_rtde/simulation/UrKinematics.h"

namespace ur_rtde {
namespace simulation {

/// The simulated arm: joint positions and the move the controller executes on
/// them. A joint move is linear in joint space, timed by the leading axis; a
/// linear move is a straight line of the tool (slerp of its orientation), timed
/// by the translation or, for a pure rotation, by the angle, with the joints
/// found by inverse kinematics every tick. A stop decelerates along the path.
///
/// Used by one thread at a time (the simulator holds its lock around it).
class SimulatedArm
{
public:
	enum class TickOutcome
	{
		Ok,
		/// A linear move left the reachable space; the arm stopped where it was.
		Unreachable
	};

	explicit SimulatedArm(const UrKinematics& kinematics, const JointVector& home);

	void startJointMove(const JointVector& target, double speed, double acceleration);
	void startLinearMove(const Eigen::Isometry3d& target, double speed, double acceleration);
	/// Decelerates the running move along its path at the deceleration.
	void stop(double deceleration);
	/// Ends any move at once (no ramp).
	void halt();
	TickOutcome tick(double dt);

	bool isMoving() const { return m_kind != Kind::None; }
	/// Seconds since the arm last moved (target speeds zero).
	double restTime() const { return m_restTime; }
	const JointVector& q() const { return m_q; }
	const JointVector& qd() const { return m_qd; }
	/// Test hook and teach mode: moves the joints at once, ending any move.
	void setJoints(const JointVector& q);
	Eigen::Isometry3d tcp() const { return m_kinematics.forward(m_q); }
	/// TCP speed: linear (m/s) and angular (rad/s), from the last tick.
	const std::array<double, 6>& tcpSpeed() const { return m_tcpSpeed; }

private:
	enum class Kind
	{
		None,
		Joint,
		Linear
	};
	/// Sets the joints for path position s; false when unreachable.
	bool applyPathPosition(double s);

	UrKinematics m_kinematics;
	JointVector m_q;
	JointVector m_qd = JointVector::Zero();
	std::array<double, 6> m_tcpSpeed{};
	double m_restTime = 0.0;

	Kind m_kind = Kind::None;
	TrapezoidProfile m_profile;
	double m_elapsed = 0.0;
	JointVector m_startQ;
	JointVector m_targetQ;
	Eigen::Isometry3d m_startPose = Eigen::Isometry3d::Identity();
	Eigen::Isometry3d m_targetPose = Eigen::Isometry3d::Identity();
	/// For a linear move: the path measures translation (true) or rotation angle.
	bool m_pathIsTranslation = true;
	// A stop in progress: path position and speed when it began, deceleration.
	bool m_stopping = false;
	double m_stopStart = 0.0;
	double m_stopSpeed = 0.0;
	double m_stopDeceleration = 0.0;
	double m_stopElapsed = 0.0;
};

}  // namespace simulation
}  // namespace ur_rtde
