/*
 * Advances one move at a time. A start call fixes the path endpoints and a TrapezoidProfile over
 * the path length. Each tick turns elapsed time into a path position s, applyPathPosition maps s
 * to joints, and the change since the last tick gives joint and TCP speeds. stop switches the same
 * path to a constant deceleration from the current position and speed. halt, a finished move and
 * an unreachable move all set the kind back to None.
 */
#include "Support/ur_rtde/simulation/SimulatedArm.h"

#include <cmath>

namespace ur_rtde {
namespace simulation {

namespace {

constexpr double tinyDistance = 1e-9;

}  // namespace

SimulatedArm::SimulatedArm(const UrKinematics& kinematics, const JointVector& home)
	: m_kinematics(kinematics)
	, m_q(home)
	, m_startQ(home)
	, m_targetQ(home)
{}

void SimulatedArm::startJointMove(const JointVector& target, double speed, double acceleration)
{
	m_kind = Kind::Joint;
	m_startQ = m_q;
	m_targetQ = target;
	// The path length is the largest joint displacement. For example, moving by (0.3, -1.2, 0, 0,
	// 0, 0.5) rad gives 1.2, and every joint covers the same fraction of its own displacement.
	m_profile = TrapezoidProfile((target - m_q).cwiseAbs().maxCoeff(), speed, acceleration);
	m_elapsed = 0.0;
	m_stopping = false;
	if (m_profile.distance() <= tinyDistance)
		m_kind = Kind::None;
}

void SimulatedArm::startLinearMove(const Eigen::Isometry3d& target, double speed, double acceleration)
{
	m_kind = Kind::Linear;
	m_startQ = m_q;
	m_startPose = tcp();
	m_targetPose = target;
	const double translation = (target.translation() - m_startPose.translation()).norm();
	const double angle = Eigen::AngleAxisd(m_startPose.linear().transpose() * target.linear()).angle();
	// With translation above tinyDistance, the rotation follows the translation's fraction; only a
	// pure rotation is timed by its angle.
	m_pathIsTranslation = translation > tinyDistance;
	m_profile = TrapezoidProfile(m_pathIsTranslation ? translation : angle, speed, acceleration);
	m_elapsed = 0.0;
	m_stopping = false;
	if (m_profile.distance() <= tinyDistance)
		m_kind = Kind::None;
}

void SimulatedArm::stop(double deceleration)
{
	if (m_kind == Kind::None || m_stopping)
		return;
	m_stopping = true;
	m_stopStart = m_profile.position(m_elapsed);
	m_stopSpeed = m_profile.velocity(m_elapsed);
	// A non-positive deceleration becomes 1.0, which keeps the stop-duration division in tick
	// finite.
	m_stopDeceleration = deceleration > 0.0 ? deceleration : 1.0;
	m_stopElapsed = 0.0;
}

void SimulatedArm::halt()
{
	m_kind = Kind::None;
	m_stopping = false;
	m_qd.setZero();
	m_tcpSpeed.fill(0.0);
}

void SimulatedArm::setJoints(const JointVector& q)
{
	halt();
	m_q = q;
	m_restTime = 0.0;
}

bool SimulatedArm::applyPathPosition(double s)
{
	const double length = m_profile.distance();
	const double fraction = length > 0.0 ? s / length : 1.0;
	if (m_kind == Kind::Joint)
	{
		m_q = m_startQ + (m_targetQ - m_startQ) * fraction;
		return true;
	}
	Eigen::Isometry3d pose = Eigen::Isometry3d::Identity();
	pose.translation() = m_startPose.translation() + (m_targetPose.translation() - m_startPose.translation()) * fraction;
	const Eigen::Quaterniond from(m_startPose.linear());
	const Eigen::Quaterniond to(m_targetPose.linear());
	pose.linear() = from.slerp(fraction, to).toRotationMatrix();
	// Seeded with the current joints, so each tick's solve starts from the previous tick's
	// solution.
	const auto solution = m_kinematics.inverse(pose, m_q);
	if (!solution)
		return false;
	m_q = *solution;
	return true;
}

SimulatedArm::TickOutcome SimulatedArm::tick(double dt)
{
	if (m_kind == Kind::None)
	{
		m_qd.setZero();
		m_tcpSpeed.fill(0.0);
		m_restTime += dt;
		return TickOutcome::Ok;
	}
	const JointVector previousQ = m_q;
	const Eigen::Isometry3d previousPose = tcp();
	double s = 0.0;
	bool done = false;
	if (m_stopping)
	{
		m_stopElapsed += dt;
		// For example, speed 0.2 per second at deceleration 0.5 per second² stops in 0.4 s, ending
		// 0.2·0.4 − 0.5·0.5·0.4² = 0.04 beyond m_stopStart, capped at the path's end.
		const double stopDuration = m_stopSpeed / m_stopDeceleration;
		const double t = std::min(m_stopElapsed, stopDuration);
		s = std::min(m_profile.distance(), m_stopStart + m_stopSpeed * t - 0.5 * m_stopDeceleration * t * t);
		done = m_stopElapsed >= stopDuration;
	}
	else
	{
		m_elapsed += dt;
		s = m_profile.position(m_elapsed);
		done = m_elapsed >= m_profile.duration();
	}
	// On failure, m_q keeps the last reachable joints.
	if (!applyPathPosition(s))
	{
		halt();
		return TickOutcome::Unreachable;
	}
	// dt must be positive, since both joint and TCP speeds are differences divided by it.
	m_qd = (m_q - previousQ) / dt;
	const Eigen::Isometry3d pose = tcp();
	const Eigen::Vector3d linear = (pose.translation() - previousPose.translation()) / dt;
	const Eigen::AngleAxisd turn(pose.linear() * previousPose.linear().transpose());
	const Eigen::Vector3d angular = turn.axis() * turn.angle() / dt;
	m_tcpSpeed = {linear.x(), linear.y(), linear.z(), angular.x(), angular.y(), angular.z()};
	m_restTime = 0.0;
	if (done)
	{
		m_kind = Kind::None;
		m_stopping = false;
	}
	return TickOutcome::Ok;
}

}  // namespace simulation
}  // namespace ur_rtde
