/*
 * Checks each Cartesian pose and elbow command against the robot's motion limits by differencing
 * it with an earlier motion to get velocity, acceleration and jerk. reset() seeds three motions
 * from a start pose: m_commanded is the reference that continueOneCycle() advances one cycle per
 * call, m_followed is the motion accepted last, and m_candidate is what the latest check derived.
 * A check judges first against m_commanded over one cycle and, when cycles have passed since the
 * last accept, again against m_followed over the whole gap. accept() then commits the candidate
 * and restarts the count.
 */
#include "Support/franka/simulation/CartesianMotionCheck.h"

#include "Support/franka/simulation/LimitCheck.h"
#include "Support/franka/src/PandaLimits.h"

namespace franka {
namespace simulation {
namespace {

using detail::PandaLimits;

// One control cycle in seconds (1 ms), the step that all differences divide by.
constexpr double cycle = 0.001;

/// The rotation that turns `from` into `to`, as axis times angle (base axes).
Eigen::Vector3d rotationBetween(const Eigen::Matrix3d& from, const Eigen::Matrix3d& to)
{
	// to · fromᵀ is the turn in base axes; its axis scaled by its angle is a rotation vector, so
	// dividing it by a span gives an angular velocity.
	const Eigen::AngleAxisd turn(Eigen::Matrix3d(to * from.transpose()));
	return turn.axis() * turn.angle();
}

/// The first limit of the three that a motion's derivatives break, named by the
/// robot's flags for velocity, acceleration ("velocity discontinuity") and jerk
/// ("acceleration discontinuity").
std::optional<ErrorFlag> violated(double velocity, double acceleration, double jerk, const PandaLimits::Motion& limits,
	ErrorFlag velocityFlag, ErrorFlag accelerationFlag, ErrorFlag jerkFlag)
{
	// Checked in this order, so only the first limit broken is reported even when several are.
	if (exceedsLimit(velocity, limits.velocity))
		return velocityFlag;
	if (exceedsLimit(acceleration, limits.acceleration))
		return accelerationFlag;
	if (exceedsLimit(jerk, limits.jerk))
		return jerkFlag;
	return std::nullopt;
}

/// Velocities sit in the middle of their spans, accelerations between them.
struct Spans
{
	// Seconds between the two poses, over which the velocity is averaged.
	double span;
	// Seconds between the midpoints of two consecutive spans, over which acceleration and jerk are
	// differenced.
	double between;
};

std::optional<ErrorFlag> violatedPoseLimit(const Eigen::Matrix<double, 6, 1>& velocity,
	const Eigen::Matrix<double, 6, 1>& acceleration, const Eigen::Matrix<double, 6, 1>& jerk)
{
	// Translation is judged on the norms of the linear parts before rotation; both report the same
	// three flags, so the flag does not tell which part broke its limit.
	if (auto translation = violated(velocity.head<3>().norm(), acceleration.head<3>().norm(), jerk.head<3>().norm(),
			PandaLimits::translation, ErrorFlag::CartesianMotionGeneratorVelocityLimitsViolation,
			ErrorFlag::CartesianMotionGeneratorVelocityDiscontinuity,
			ErrorFlag::CartesianMotionGeneratorAccelerationDiscontinuity))
		return translation;
	return violated(velocity.tail<3>().norm(), acceleration.tail<3>().norm(), jerk.tail<3>().norm(), PandaLimits::rotation,
		ErrorFlag::CartesianMotionGeneratorVelocityLimitsViolation, ErrorFlag::CartesianMotionGeneratorVelocityDiscontinuity,
		ErrorFlag::CartesianMotionGeneratorAccelerationDiscontinuity);
}

}  // namespace

void CartesianMotionCheck::reset(const Eigen::Isometry3d& O_T_EE, double elbow)
{
	// Velocities and accelerations start at zero.
	m_commanded = Motion{};
	m_commanded.pose = O_T_EE;
	m_commanded.elbow = elbow;
	m_followed = m_commanded;
	m_candidate = m_commanded;
	// One cycle since the last accept and one for the span before it, so the first check uses
	// plain one-cycle spans.
	m_cyclesSince = 1;
	m_previousSpan = 1;
}

std::optional<ErrorFlag> CartesianMotionCheck::checkPose(const Eigen::Isometry3d& O_T_EE, bool first)
{
	// Against a reference: the last commanded values over one cycle, or the
	// command followed last over the cycles since.
	const auto judge = [&](const Motion& from, const Spans& spans, Motion& next) {
		next.pose = O_T_EE;
		next.velocity.head<3>() = (O_T_EE.translation() - from.pose.translation()) / spans.span;
		next.velocity.tail<3>() = rotationBetween(from.pose.linear(), O_T_EE.linear()) / spans.span;
		next.acceleration = (next.velocity - from.velocity) / spans.between;
		return violatedPoseLimit(next.velocity, next.acceleration, (next.acceleration - from.acceleration) / spans.between);
	};
	auto violation = judge(m_commanded, Spans{cycle, cycle}, m_candidate);
	// A violation against the extrapolated reference is dropped when the command still fits the
	// last accepted motion spread over the cycles since; the candidate then takes those gentler
	// derivatives.
	if (violation && m_cyclesSince > 1)
	{
		Motion overMissed = m_candidate;
		// With three cycles since the last accept after a one-cycle span, span is 0.003 s and
		// between is 0.5 · (3 + 1) · 0.001 = 0.002 s, the distance between the two velocity
		// midpoints.
		const Spans spans{
			static_cast<double>(m_cyclesSince) * cycle, 0.5 * static_cast<double>(m_cyclesSince + m_previousSpan) * cycle};
		if (!judge(m_followed, spans, overMissed))
		{
			violation.reset();
			m_candidate = overMissed;
		}
	}
	// On the first command any violation means the command does not start where the robot is.
	if (violation && first)
		return ErrorFlag::CartesianPositionMotionGeneratorStartPoseInvalid;
	return violation;
}

std::optional<ErrorFlag> CartesianMotionCheck::checkElbow(double elbow, bool first)
{
	const auto judge = [&](const Motion& from, const Spans& spans, Motion& next) {
		next.elbow = elbow;
		next.elbowVelocity = (elbow - from.elbow) / spans.span;
		next.elbowAcceleration = (next.elbowVelocity - from.elbowVelocity) / spans.between;
		const double jerk = (next.elbowAcceleration - from.elbowAcceleration) / spans.between;
		return violated(next.elbowVelocity, next.elbowAcceleration, jerk, PandaLimits::elbow,
			ErrorFlag::CartesianMotionGeneratorElbowLimitViolation, ErrorFlag::CartesianMotionGeneratorElbowLimitViolation,
			ErrorFlag::CartesianMotionGeneratorElbowLimitViolation)
			.has_value();
	};
	// Bounded by joint 3's position range; a NaN fails both comparisons and so counts as out of
	// range.
	const bool outOfRange = !(elbow >= PandaLimits::positionMin[2] && elbow <= PandaLimits::positionMax[2]);
	bool violation = judge(m_commanded, Spans{cycle, cycle}, m_candidate);
	if (violation && m_cyclesSince > 1)
	{
		Motion overMissed = m_candidate;
		const Spans spans{
			static_cast<double>(m_cyclesSince) * cycle, 0.5 * static_cast<double>(m_cyclesSince + m_previousSpan) * cycle};
		if (!judge(m_followed, spans, overMissed))
		{
			violation = false;
			m_candidate = overMissed;
		}
	}
	// The range and all three elbow limits share one flag, except on the first command.
	if (outOfRange || violation)
		return first ? ErrorFlag::CartesianPositionMotionGeneratorStartPoseInvalid
					 : ErrorFlag::CartesianMotionGeneratorElbowLimitViolation;
	return std::nullopt;
}

void CartesianMotionCheck::accept()
{
	// Both references move to the accepted motion, so the next check differences from it.
	m_commanded = m_candidate;
	m_followed = m_candidate;
	// Kept so that the next gap's acceleration span can average it with the new span.
	m_previousSpan = m_cyclesSince;
	m_cyclesSince = 1;
}

void CartesianMotionCheck::continueOneCycle(bool accelerating)
{
	Motion& motion = m_commanded;
	// Without acceleration the reference coasts at its last velocity.
	if (!accelerating)
	{
		motion.acceleration.setZero();
		motion.elbowAcceleration = 0.0;
	}
	// Constant-acceleration step v·dt + ½·a·dt²; for example, 0.1 m/s with no acceleration moves
	// 0.0001 m per cycle.
	const Vector6d travelled = motion.velocity * cycle + 0.5 * motion.acceleration * cycle * cycle;
	motion.pose.translation() += travelled.head<3>();
	const double angle = travelled.tail<3>().norm();
	// A zero turn has no axis, so the division is skipped; the turn is applied on the left, in
	// base axes as in rotationBetween.
	if (angle > 0.0)
		motion.pose.linear() = Eigen::AngleAxisd(angle, travelled.tail<3>() / angle).toRotationMatrix() * motion.pose.linear();
	motion.velocity += motion.acceleration * cycle;
	motion.elbow += motion.elbowVelocity * cycle + 0.5 * motion.elbowAcceleration * cycle * cycle;
	motion.elbowVelocity += motion.elbowAcceleration * cycle;
	// Counts this cycle into the gap that the next check spans.
	++m_cyclesSince;
}

}  // namespace simulation
}  // namespace franka
