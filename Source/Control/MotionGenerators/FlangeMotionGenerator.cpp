/*
 * Turns only the last joint. initImpl picks a target angle that stays limitMargin inside that
 * joint's limits and plans one trapezoidal profile from the start angle. step writes the profile's
 * angle into the cycle's current joint positions, or, after a stop request, the angle of a
 * BrakingRamp seeded from the profile. initImpl must succeed before step, which otherwise reports
 * an error.
 */
#include "Source/Control/MotionGenerators/FlangeMotionGenerator.h"

#include <algorithm>
#include <optional>

#include <kdl/velocityprofile_trap.hpp>

#include "Host/Core/Log.h"
#include "Source/Control/MotionGenerators/BrakingRamp.h"
#include "Source/Control/MotionGenerators/JointSetpoints.h"
#include "Source/Model/RobotGroup.h"
#include "Source/Model/RobotJoint.h"
#include "Source/Model/RobotSegmentMap.h"
#include "Source/Runtime/RobotInstance.h"

namespace {
const char* const logCategory = "MotionGenerator";
}

namespace Kestrova {
namespace Robotics {

struct FlangeMotionGenerator::Impl
{
	const Parameters* parameters = nullptr;
	KDL::VelocityProfile_Trap profile{0.0, 0.0};
	double startPosition = 0.0;
	double targetPosition = 0.0;
	std::optional<BrakingRamp> braking;
	double brakingStartTime = 0.0;
	/// The braking ramp's position of the cycle, kept so that braking allocates nothing.
	Eigen::VectorXd brakingPosition;
};

FlangeMotionGenerator::FlangeMotionGenerator(std::unique_ptr<MotionGeneratorParametersInterface> parameters)
	: MotionGenerator(std::move(parameters))
	, m_impl(std::make_unique<Impl>())
{}

FlangeMotionGenerator::~FlangeMotionGenerator() = default;

bool FlangeMotionGenerator::initImpl()
{
	const auto* turn = dynamic_cast<const Parameters*>(parameters.get());
	if (!turn)
		return false;
	m_impl->parameters = turn;
	m_impl->braking.reset();
	// Negated comparisons, so NaN values are refused too.
	if (!(turn->velocity > 0) || !(turn->rotationalAcceleration > 0))
	{
		Log::log(Log::Error, logCategory,
			"A flange motion needs a positive velocity and rotational acceleration, got " + std::to_string(turn->velocity) +
				" rad/s and " + std::to_string(turn->rotationalAcceleration) + " rad/s²");
		return false;
	}
	const Eigen::VectorXd& q0 = startState->jointState.position.desiredOrMeasured();
	const auto joints = startState->instance->model()->mainGroup()->segments().joints(true);
	// Needs a non-empty start vector sized to the model and a joint list of the same length, so
	// that joints.back() is the joint of the last entry.
	if (q0.size() == 0 || !matchesModel(q0, *startState) || joints.size() != static_cast<size_t>(q0.size()))
		return false;

	// The limits of the joint that the last entry of the joint vector drives.
	const auto [lower, upper] = joints.back()->limits();
	const double a = q0(q0.size() - 1);
	// The turn is clamped to the room left before the margin. Example: a = -1, angle 0.5 and upper
	// 2 leave 1.9 - (-1) = 2.9 rad, giving target -0.5. From a = 1 with lower -2 the room is 1 -
	// (-1.9) = 2.9 rad, giving target 0.5.
	const double target =
		a < 0 ? a + std::min(turn->angle, (upper - limitMargin) - a) : a - std::min(turn->angle, a - (lower + limitMargin));
	m_impl->profile = KDL::VelocityProfile_Trap(turn->velocity, turn->rotationalAcceleration);
	m_impl->profile.SetProfile(a, target);
	m_impl->startPosition = a;
	m_impl->targetPosition = target;
	return true;
}

void FlangeMotionGenerator::step(const ControlIterationInfo& info, MotionGeneratorOutput<Eigen::VectorXd>& output)
{
	output.error = false;
	// Per the declaration this covers stepping without a successful init; nothing but the error is
	// reported.
	if (!canStart())
	{
		output.finished = true;
		output.error = true;
		output.value.resize(0);
		return;
	}

	const double t = info.timeSinceStart;
	if (stopRequested.load() && !m_impl->braking)
	{
		// A one-entry ramp from the profile's angle and velocity at the stop cycle, bounded by the
		// rotational acceleration.
		m_impl->braking.emplace(Eigen::VectorXd::Constant(1, m_impl->profile.Pos(t)),
			Eigen::VectorXd::Constant(1, m_impl->profile.Vel(t)),
			Eigen::VectorXd::Constant(1, m_impl->parameters->rotationalAcceleration));
		m_impl->brakingStartTime = t;
	}

	// Every other joint takes the cycle's current position, so it holds; only the last entry is
	// replaced.
	output.value = currentJointPositions(info, *startState);
	double flange = 0.0;
	if (m_impl->braking)
	{
		const double sinceBraking = t - m_impl->brakingStartTime;
		m_impl->braking->position(sinceBraking, m_impl->brakingPosition);
		flange = m_impl->brakingPosition(0);
		output.finished = sinceBraking >= m_impl->braking->duration();
	}
	else
	{
		flange = m_impl->profile.Pos(t);
		// Exact comparison: the trapezoidal profile returns its end position once time passes its
		// duration.
		output.finished = flange == m_impl->targetPosition;
	}
	// Guards an empty current vector.
	if (output.value.size() > 0)
		output.value(output.value.size() - 1) = flange;
}

}  // namespace Robotics
}  // namespace Kestrova
