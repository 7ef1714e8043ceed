/*
 * Keeps each command inside the limiter values by turning it into a velocity relative to the last
 * commanded state, bounding it, and integrating back over one cycle. Bounding works in three
 * stages: acceleration within its limit and within what still lets the velocity level off under
 * its limit, then the change of acceleration within jerk × cycle, then velocity within its limit.
 * Joint, elbow and Cartesian translation and rotation each use their own limits. Non-finite
 * commands and non-rigid poses are returned unchanged.
 */
#include "Support/franka/src/RateLimiter.h"

#include <algorithm>
#include <cmath>

#include <Eigen/Geometry>

#include "Support/franka/src/RigidTransform.h"

namespace franka {
namespace detail {
namespace RateLimiter {
namespace {

constexpr double cycle = LimiterValues::cycle;

/// The largest acceleration after which, reducing it at the jerk limit, the
/// velocity gains at most `room`: a·dt + a²/(2·jerk) = room.
double levelOff(double jerk, double room)
{
	// This is the positive root of the quadratic. Negative room is treated as zero, giving 0. For
	// example, jerk 5000 and room 0.001 give 5000·(−0.001 + √1.4e-6) ≈ 0.916.
	return jerk * (-cycle + std::sqrt(cycle * cycle + 2.0 * std::max(0.0, room) / jerk));
}

void limitNorm(Eigen::Vector3d& vector, double limit)
{
	const double norm = vector.norm();
	if (norm > limit)
		vector *= limit / norm;
}

Eigen::Map<const Eigen::Vector3d> linear(const std::array<double, 6>& twist)
{
	return Eigen::Map<const Eigen::Vector3d>(twist.data());
}

Eigen::Map<const Eigen::Vector3d> angular(const std::array<double, 6>& twist)
{
	return Eigen::Map<const Eigen::Vector3d>(twist.data() + 3);
}

}  // namespace

double limitVelocity(double wanted, double lastVelocity, double lastAcceleration, const PandaLimits::Motion& limits)
{
	if (!std::isfinite(wanted))
		return wanted;
	// Near the positive velocity limit, upper shrinks towards zero, and it goes negative once past
	// it.
	const double upper = std::min(limits.acceleration, levelOff(limits.jerk, limits.velocity - lastVelocity));
	// Mirrors upper for the negative velocity limit, so braking towards −limits.velocity is
	// bounded the same way.
	const double lower = std::max(-limits.acceleration, -levelOff(limits.jerk, limits.velocity + lastVelocity));
	// std::max(lower, upper) keeps the clamp's upper bound at or above its lower bound, as
	// std::clamp requires, when the two bounds cross.
	double acceleration = std::clamp((wanted - lastVelocity) / cycle, lower, std::max(lower, upper));
	const double jerkStep = limits.jerk * cycle;
	// The jerk clamp runs after the acceleration bounds and overrides them, so acceleration never
	// jumps by more than jerk × cycle in one step.
	acceleration = std::clamp(acceleration, lastAcceleration - jerkStep, lastAcceleration + jerkStep);
	return std::clamp(lastVelocity + acceleration * cycle, -limits.velocity, limits.velocity);
}

Eigen::Vector3d limitVelocity(const Eigen::Vector3d& wanted, const Eigen::Vector3d& lastVelocity,
	const Eigen::Vector3d& lastAcceleration, const PandaLimits::Motion& limits)
{
	if (!wanted.allFinite())
		return wanted;
	// Unlike the scalar form, the acceleration is bounded by its norm, so direction is kept.
	Eigen::Vector3d acceleration = (wanted - lastVelocity) / cycle;
	limitNorm(acceleration, limits.acceleration);
	// Along the motion, only as much as still lets the speed level off below its limit.
	const double speed = lastVelocity.norm();
	if (speed > 0.0)
	{
		const Eigen::Vector3d direction = lastVelocity / speed;
		const double along = acceleration.dot(direction);
		const double largest = levelOff(limits.jerk, limits.velocity - speed);
		// Only the component along the current motion is cut; sideways and braking components
		// pass.
		if (along > largest)
			acceleration -= (along - largest) * direction;
	}
	Eigen::Vector3d jerkStep = acceleration - lastAcceleration;
	limitNorm(jerkStep, limits.jerk * cycle);
	// The velocity is integrated from the jerk-bounded acceleration, which may differ from the
	// acceleration computed above.
	Eigen::Vector3d velocity = lastVelocity + (lastAcceleration + jerkStep) * cycle;
	limitNorm(velocity, limits.velocity);
	return velocity;
}

std::array<double, 7> limitJointPositions(const std::array<double, 7>& commanded, const RobotState& last)
{
	std::array<double, 7> limited = commanded;
	for (int i = 0; i < 7; ++i)
	{
		const double velocity =
			limitVelocity((commanded[i] - last.q_d[i]) / cycle, last.dq_d[i], last.ddq_d[i], LimiterValues::joint(i));
		// A non-finite velocity leaves the commanded position as it was.
		limited[i] = std::isfinite(velocity) ? last.q_d[i] + velocity * cycle : commanded[i];
	}
	return limited;
}

std::array<double, 7> limitJointVelocities(const std::array<double, 7>& commanded, const RobotState& last)
{
	std::array<double, 7> limited = commanded;
	for (int i = 0; i < 7; ++i)
		limited[i] = limitVelocity(commanded[i], last.dq_d[i], last.ddq_d[i], LimiterValues::joint(i));
	return limited;
}

std::array<double, 7> limitTorques(const std::array<double, 7>& commanded, const RobotState& last)
{
	std::array<double, 7> limited = commanded;
	for (int i = 0; i < 7; ++i)
		if (std::isfinite(commanded[i]))
			limited[i] = std::clamp(
				commanded[i], last.tau_J_d[i] - LimiterValues::torqueStep, last.tau_J_d[i] + LimiterValues::torqueStep);
	return limited;
}

std::array<double, 16> limitCartesianPose(const std::array<double, 16>& commanded, const RobotState& last)
{
	const Eigen::Matrix4d wanted = Eigen::Map<const Eigen::Matrix4d>(commanded.data());
	// The last commanded pose, velocity and acceleration are the reference, with linear parts in
	// twist elements 0–2 and angular parts in 3–5.
	const Eigen::Matrix4d previous = Eigen::Map<const Eigen::Matrix4d>(last.O_T_EE_c.data());
	// Not a rigid transform: left as it is, for the robot to refuse.
	if (!isRigidTransform(wanted) || !isRigidTransform(previous))
		return commanded;

	const Eigen::Vector3d position = previous.topRightCorner<3, 1>();
	const Eigen::Vector3d velocity = limitVelocity((wanted.topRightCorner<3, 1>() - position) / cycle, linear(last.O_dP_EE_c),
		linear(last.O_ddP_EE_c), LimiterValues::motion(PandaLimits::translation));

	const Eigen::Matrix3d rotation = previous.topLeftCorner<3, 3>();
	// The rotation from the previous orientation to the wanted one, in base axes; its angle lies
	// in 0..π.
	const Eigen::AngleAxisd turn(Eigen::Matrix3d(wanted.topLeftCorner<3, 3>() * rotation.transpose()));
	const Eigen::Vector3d angularVelocity = limitVelocity(turn.axis() * turn.angle() / cycle, angular(last.O_dP_EE_c),
		angular(last.O_ddP_EE_c), LimiterValues::motion(PandaLimits::rotation));

	Eigen::Matrix4d limited = Eigen::Matrix4d::Identity();
	limited.topRightCorner<3, 1>() = position + velocity * cycle;
	const double angle = angularVelocity.norm() * cycle;
	// A zero angular velocity has no axis to normalise, so the identity is used.
	const Eigen::Matrix3d step =
		angle > 0.0 ? Eigen::AngleAxisd(angle, angularVelocity.normalized()).toRotationMatrix() : Eigen::Matrix3d::Identity();
	// Applied on the left, so the step turns about base-frame axes, matching how turn was formed.
	limited.topLeftCorner<3, 3>() = step * rotation;
	std::array<double, 16> result{};
	Eigen::Map<Eigen::Matrix4d>(result.data()) = limited;
	return result;
}

std::array<double, 2> limitElbow(const std::array<double, 2>& commanded, const RobotState& last)
{
	const double velocity = limitVelocity(
		(commanded[0] - last.elbow_c[0]) / cycle, last.delbow_c[0], last.ddelbow_c[0], LimiterValues::motion(PandaLimits::elbow));
	// Only the elbow angle is rate-limited; the sign in element 1 is passed through unchanged.
	return {{std::isfinite(velocity) ? last.elbow_c[0] + velocity * cycle : commanded[0], commanded[1]}};
}

}  // namespace RateLimiter
}  // namespace detail
}  // namespace franka
