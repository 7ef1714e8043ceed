/*
 * Plans and steps a straight-line effector motion. initImpl reads the start pose, derives the line
 * and the single rotation to the target, and matches the two trapezoidal profiles in time, storing
 * the plan in Impl. step samples distance and angle at the cycle's time and builds the pose from
 * the start pose, the line and the axis. On the first stop request step switches, once, from the
 * profiles to a BrakingRamp seeded with their position and velocity at that moment. initImpl must
 * succeed before step, which reads the profiles and start pose it sets.
 */
#include "Source/Control/MotionGenerators/CartesianInterpolationMotionGenerator.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <kdl/velocityprofile_trap.hpp>

#include "Host/Core/Log.h"
#include "Source/Control/MotionGenerators/BrakingRamp.h"
#include "Source/Runtime/RobotInstance.h"

namespace {
const char* const logCategory = "MotionGenerator";
}

namespace Kestrova {
namespace Robotics {
namespace {

/// Below this length (mm) the line has no direction to move along.
constexpr double noDirection = 1e-12;

// The world pose to start from. It is the effector frame's commanded, desired or measured pose
// when the state carries one, else forward kinematics of the desired-or-measured joints; nullopt
// when kinematics yields no effector pose.
std::optional<Eigen::Isometry3d> startEffectorPose(const RobotState& state)
{
	const Eigen::Isometry3d world_T_base = state.instance->world_T_base();
	if (state.cartesianFrames && state.cartesianFrames->effector)
		return world_T_base * state.cartesianFrames->effector->commandedOrDesiredOrMeasured();
	const auto kinematics = state.instance->forwardKinematics(state.jointState.position.desiredOrMeasured());
	if (!kinematics || !kinematics->base_T_effector)
		return std::nullopt;
	return world_T_base * *kinematics->base_T_effector;
}

}  // namespace

// The plan that initImpl fills and step reads; braking and brakingStartTime change in step only
// when a stop is first seen.
struct CartesianInterpolationMotionGenerator::Impl
{
	const Parameters* parameters = nullptr;
	Eigen::Isometry3d startPose = Eigen::Isometry3d::Identity();
	/// Distance along the line (mm) and angle about the axis (rad) over time.
	KDL::VelocityProfile_Trap translationProfile{0.0, 0.0};
	KDL::VelocityProfile_Trap rotationProfile{0.0, 0.0};
	Eigen::Vector3d translation = Eigen::Vector3d::Zero();
	/// From the start orientation to the target orientation, in world axes; angle in [0, pi].
	Eigen::AngleAxisd rotation{0.0, Eigen::Vector3d::UnitX()};
	/// The limits after synchronisation, in RateLimits order.
	double translationalVelocity = 0.0;
	double rotationalVelocity = 0.0;
	double translationalAcceleration = 0.0;
	double rotationalAcceleration = 0.0;
	double duration = 0.0;
	/// Distance and angle from the moment a stop was requested.
	std::optional<BrakingRamp> braking;
	double brakingStartTime = 0.0;
	/// Distance and angle of the braking ramp in the cycle, kept so that braking allocates nothing.
	Eigen::VectorXd travelled;
};

CartesianInterpolationMotionGenerator::CartesianInterpolationMotionGenerator(
	std::unique_ptr<MotionGeneratorParametersInterface> parameters)
	: MotionGenerator(std::move(parameters))
	, m_impl(std::make_unique<Impl>())
{}

CartesianInterpolationMotionGenerator::CartesianInterpolationMotionGenerator(const CartesianInterpolationMotionGenerator& other)
	: MotionGenerator(other.parameters ? other.parameters->clone() : nullptr)
	, m_impl(std::make_unique<Impl>(*other.m_impl))
{
	if (other.startState)
		startState = std::make_unique<RobotState>(*other.startState);
	// The copied Impl still points at the other generator's record, so it is repointed at this
	// generator's clone.
	m_impl->parameters = dynamic_cast<const Parameters*>(parameters.get());
}

CartesianInterpolationMotionGenerator::~CartesianInterpolationMotionGenerator() = default;

double CartesianInterpolationMotionGenerator::estimatedDuration(double distance, double velocity, double acceleration)
{
	if (distance == 0.0)
		return 0.0;
	// Example: distance 100 mm, velocity 50 mm/s and acceleration 100 mm/s² give accelerationTime
	// 0.5 s and 12.5 mm of ramp, not more than half the distance, so 100/50 + 50/100 = 2.5 s. With
	// distance 10 mm the ramp would exceed half of it, so the triangle takes 2·sqrt(0.1) ≈ 0.63 s.
	const double accelerationTime = velocity / acceleration;
	if (0.5 * acceleration * accelerationTime * accelerationTime > 0.5 * distance)
		return 2.0 * std::sqrt(distance / acceleration);
	return distance / velocity + velocity / acceleration;
}

double CartesianInterpolationMotionGenerator::velocityToAchieveDuration(double distance, double duration, double acceleration)
{
	if (distance == 0.0)
		return 0.0;
	// Solves duration = distance/v + v/acceleration, the trapezoid case of estimatedDuration, for
	// v. Example: distance 100, duration 2.5 and acceleration 100 give 25 - 16 = 9 and the smaller
	// root (5 - 3)·100/4 = 50, which estimatedDuration turns back into 2.5 s.
	const double discriminant = 4.0 * duration * duration - 16.0 * distance / acceleration;
	if (discriminant > 0.0)
	{
		// The smaller root is taken; the larger serves only when the smaller is not positive.
		const double slower = (2.0 * duration - std::sqrt(discriminant)) * acceleration / 4.0;
		return slower > 0.0 ? slower : (2.0 * duration + std::sqrt(discriminant)) * acceleration / 4.0;
	}
	// Exactly the shortest duration: a triangle peaking at duration·acceleration/2.
	if (discriminant == 0.0)
		return duration * acceleration / 2.0;
	// The duration is shorter than the triangle's 2·sqrt(distance/acceleration), so no velocity
	// reaches it.
	return 0.0;
}

double CartesianInterpolationMotionGenerator::duration() const
{
	return m_impl->duration;
}

bool CartesianInterpolationMotionGenerator::initImpl()
{
	const auto* line = dynamic_cast<const Parameters*>(parameters.get());
	if (!line)
		return false;
	Impl& plan = *m_impl;
	plan.parameters = line;
	// Every init starts unbraked.
	plan.braking.reset();
	// Negated comparisons, so NaN limits are refused as well.
	if (!(line->translationalVelocity > 0) || !(line->rotationalVelocity > 0) || !(line->translationalAcceleration > 0) ||
		!(line->rotationalAcceleration > 0))
	{
		Log::log(Log::Error, logCategory,
			"Cartesian motion refused: every rate limit must be positive, got velocities " +
				std::to_string(line->translationalVelocity) + " mm/s, " + std::to_string(line->rotationalVelocity) +
				" rad/s and accelerations " + std::to_string(line->translationalAcceleration) + " mm/s², " +
				std::to_string(line->rotationalAcceleration) + " rad/s²");
		return false;
	}
	if (!startState->instance)
		return false;
	const auto start = startEffectorPose(*startState);
	if (!start)
		return false;
	plan.startPose = *start;
	plan.translation = line->target.translation() - start->translation();
	// Left-multiplying the start orientation by this rotation gives the target, so the axis is in
	// world axes, as step applies it.
	plan.rotation = Eigen::AngleAxisd(line->target.rotation() * start->rotation().transpose());
	// Both must be below their thresholds; a tiny translation with a real turn is kept, and step
	// ignores it below noDirection.
	if (plan.translation.norm() < noTranslation && plan.rotation.angle() < noRotation)
	{
		plan.translation.setZero();
		plan.rotation = Eigen::AngleAxisd(0.0, Eigen::Vector3d::UnitX());
	}

	const double distance = plan.translation.norm();
	const double angle = plan.rotation.angle();
	plan.translationalVelocity = line->translationalVelocity;
	plan.rotationalVelocity = line->rotationalVelocity;
	plan.translationalAcceleration = line->translationalAcceleration;
	plan.rotationalAcceleration = line->rotationalAcceleration;

	// Slow the quicker of the two down to the duration of the slower. Rounding can
	// make an exact match look unreachable (velocity 0): the velocity then stays.
	const double translationTime = estimatedDuration(distance, plan.translationalVelocity, plan.translationalAcceleration);
	const double rotationTime = estimatedDuration(angle, plan.rotationalVelocity, plan.rotationalAcceleration);
	// Example: translation needs 2.5 s and rotation 4 s, so the translational velocity is lowered
	// until its trapezoid also takes 4 s.
	if (translationTime <= rotationTime)
	{
		const double synchronised = velocityToAchieveDuration(distance, rotationTime, plan.translationalAcceleration);
		if (synchronised > 0.0)
			plan.translationalVelocity = synchronised;
	}
	else
	{
		const double synchronised = velocityToAchieveDuration(angle, translationTime, plan.rotationalAcceleration);
		if (synchronised > 0.0)
			plan.rotationalVelocity = synchronised;
	}

	// Both profiles run from 0, as distance along the line and angle about the axis, not as
	// absolute coordinates.
	plan.translationProfile = KDL::VelocityProfile_Trap(plan.translationalVelocity, plan.translationalAcceleration);
	plan.translationProfile.SetProfile(0.0, distance);
	plan.rotationProfile = KDL::VelocityProfile_Trap(plan.rotationalVelocity, plan.rotationalAcceleration);
	plan.rotationProfile.SetProfile(0.0, angle);
	// Recomputed with the final velocities; where synchronisation kept a velocity the two times
	// can still differ, and the longer one counts.
	plan.duration = std::max(estimatedDuration(angle, plan.rotationalVelocity, plan.rotationalAcceleration),
		estimatedDuration(distance, plan.translationalVelocity, plan.translationalAcceleration));
	return true;
}

void CartesianInterpolationMotionGenerator::step(
	const ControlIterationInfo& info, MotionGeneratorOutput<Eigen::Isometry3d>& output)
{
	Impl& plan = *m_impl;
	const double t = info.timeSinceStart;
	// Seeded once, from the profiles' position and velocity at the stop cycle; the ramp then runs
	// on time since brakingStartTime.
	if (stopRequested.load() && !plan.braking)
	{
		plan.braking.emplace(Eigen::Vector2d(plan.translationProfile.Pos(t), plan.rotationProfile.Pos(t)),
			Eigen::Vector2d(plan.translationProfile.Vel(t), plan.rotationProfile.Vel(t)),
			Eigen::Vector2d(plan.translationalAcceleration, plan.rotationalAcceleration));
		plan.brakingStartTime = t;
	}

	double distance = 0.0;
	double angle = 0.0;
	output.error = false;
	if (plan.braking)
	{
		const double sinceBraking = t - plan.brakingStartTime;
		plan.braking->position(sinceBraking, plan.travelled);
		distance = plan.travelled(0);
		angle = plan.travelled(1);
		// Not finished while t is 0, even when the ramp's duration is 0.
		output.finished = t > 0.0 && sinceBraking >= plan.braking->duration();
	}
	else
	{
		distance = plan.translationProfile.Pos(t);
		angle = plan.rotationProfile.Pos(t);
		// Needs both time past the planned duration and zero velocity from both profiles.
		output.finished = t > plan.duration && plan.translationProfile.Vel(t) == 0.0 && plan.rotationProfile.Vel(t) == 0.0;
	}

	output.value = plan.startPose;
	const double length = plan.translation.norm();
	// Moves the fraction distance/length along the line: 50 mm of a 200 mm line adds a quarter of
	// translation.
	if (length > noDirection)
		output.value.translation() += (distance / length) * plan.translation;
	// Every planned rotation is applied, however small: the motion must end at
	// the target orientation whenever it was not cleared as no motion at all.
	if (plan.rotation.angle() > 0.0)
		output.value.linear() = Eigen::AngleAxisd(angle, plan.rotation.axis()).toRotationMatrix() * plan.startPose.linear();
}

}  // namespace Robotics
}  // namespace Kestrova
