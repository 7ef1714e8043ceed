#include "Support/franka/simulation/CartesianMotionCheck.h"

#include "Support/franka/simulation/LimitCheck.h"
#include "Support/franka/src/PandaLimits.h"

namespace franka {
namespace simulation {
namespace {

using detail::PandaLimits;

constexpr double cycle = 0.001;

/// The rotation that turns `from` into `to`, as axis times angle (base axes).
Eigen::Vector3d rotationBetween(const Eigen::Matrix3d& from, const Eigen::Matrix3d& to)
{
	const Eigen::AngleAxisd turn(Eigen::Matrix3d(to * from.transpose()));
	return turn.axis() * turn.angle();
}

/// The first limit of the three that a motion's derivatives break, named by the
/// robot's flags for velocity, acceleration ("velocity discontinuity") and jerk
/// ("acceleration discontinuity").
std::optional<ErrorFlag> violated(double velocity, double acceleration, double jerk, const PandaLimits::Motion& limits,
	ErrorFlag velocityFlag, ErrorFlag accelerationFlag, ErrorFlag jerkFlag)
{
	if (exceedsLimit(velocity, limits.velocity))
		return velocityFlag;
	if (exceedsLimit(acceleration, limits.acceleration))
		return accelerationFlag;
	if (exceedsLimit(jerk, limits.jerk))
		return jerkFlag;
	return std::nullopt;
}

}  // namespace

void CartesianMotionCheck::reset(const Eigen::Isometry3d& O_T_EE, double elbow)
{
	m_pose = O_T_EE;
	m_velocity.setZero();
	m_acceleration.setZero();
	m_elbow = elbow;
	m_elbowVelocity = 0.0;
	m_elbowAcceleration = 0.0;
	m_candidate = Candidate{};
}

std::optional<ErrorFlag> CartesianMotionCheck::checkPose(
	const Eigen::Isometry3d& O_T_EE, std::uint64_t span, std::uint64_t previousSpan, bool first)
{
	Candidate& next = m_candidate;
	next.pose = O_T_EE;
	next.span = static_cast<double>(span) * cycle;
	// Velocities sit in the middle of their spans, accelerations between them.
	next.between = 0.5 * static_cast<double>(span + previousSpan) * cycle;
	next.velocity.head<3>() = (O_T_EE.translation() - m_pose.translation()) / next.span;
	next.velocity.tail<3>() = rotationBetween(m_pose.linear(), O_T_EE.linear()) / next.span;
	next.acceleration = (next.velocity - m_velocity) / next.between;
	const Vector6d jerk = (next.acceleration - m_acceleration) / next.between;

	const auto translation = violated(next.velocity.head<3>().norm(), next.acceleration.head<3>().norm(), jerk.head<3>().norm(),
		PandaLimits::translation, ErrorFlag::CartesianMotionGeneratorVelocityLimitsViolation,
		ErrorFlag::CartesianMotionGeneratorVelocityDiscontinuity, ErrorFlag::CartesianMotionGeneratorAccelerationDiscontinuity);
	const auto rotation = translation
		? translation
		: violated(next.velocity.tail<3>().norm(), next.acceleration.tail<3>().norm(), jerk.tail<3>().norm(),
			  PandaLimits::rotation, ErrorFlag::CartesianMotionGeneratorVelocityLimitsViolation,
			  ErrorFlag::CartesianMotionGeneratorVelocityDiscontinuity,
			  ErrorFlag::CartesianMotionGeneratorAccelerationDiscontinuity);
	if (rotation && first)
		return ErrorFlag::CartesianPositionMotionGeneratorStartPoseInvalid;
	return rotation;
}

std::optional<ErrorFlag> CartesianMotionCheck::checkElbow(double elbow, bool first)
{
	Candidate& next = m_candidate;
	next.elbow = elbow;
	next.elbowVelocity = (elbow - m_elbow) / next.span;
	next.elbowAcceleration = (next.elbowVelocity - m_elbowVelocity) / next.between;
	const double jerk = (next.elbowAcceleration - m_elbowAcceleration) / next.between;
	const bool outOfRange = !(elbow >= PandaLimits::positionMin[2] && elbow <= PandaLimits::positionMax[2]);
	if (outOfRange ||
		violated(next.elbowVelocity, next.elbowAcceleration, jerk, PandaLimits::elbow,
			ErrorFlag::CartesianMotionGeneratorElbowLimitViolation, ErrorFlag::CartesianMotionGeneratorElbowLimitViolation,
			ErrorFlag::CartesianMotionGeneratorElbowLimitViolation))
		return first ? ErrorFlag::CartesianPositionMotionGeneratorStartPoseInvalid
					 : ErrorFlag::CartesianMotionGeneratorElbowLimitViolation;
	return std::nullopt;
}

void CartesianMotionCheck::accept()
{
	m_pose = m_candidate.pose;
	m_velocity = m_candidate.velocity;
	m_acceleration = m_candidate.acceleration;
	m_elbow = m_candidate.elbow;
	m_elbowVelocity = m_candidate.elbowVelocity;
	m_elbowAcceleration = m_candidate.elbowAcceleration;
}

Eigen::Isometry3d CartesianMotionCheck::commandedPose(std::uint64_t cycles) const
{
	const double time = static_cast<double>(cycles) * cycle;
	const Vector6d travelled = m_velocity * time + 0.5 * m_acceleration * time * time;
	Eigen::Isometry3d pose = m_pose;
	pose.translation() += travelled.head<3>();
	const double angle = travelled.tail<3>().norm();
	if (angle > 0.0)
		pose.linear() = Eigen::AngleAxisd(angle, travelled.tail<3>() / angle).toRotationMatrix() * m_pose.linear();
	return pose;
}

CartesianMotionCheck::Vector6d CartesianMotionCheck::commandedVelocity(std::uint64_t cycles) const
{
	return m_velocity + m_acceleration * (static_cast<double>(cycles) * cycle);
}

}  // namespace simulation
}  // namespace franka
