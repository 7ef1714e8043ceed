/*
 * initImpl plans one KDL trapezoidal profile per model joint, from the start state's
 * desired-or-measured position to the target, using revolute or prismatic limits by joint type. It
 * also records each joint's acceleration for braking. step samples every profile at the cycle's
 * time or, after the first stop request, a BrakingRamp seeded from the profiles' positions and
 * velocities at that cycle. limitsUsable, set by initImpl, gates step: with an unusable limit step
 * returns the current positions with an error.
 */
#include "Source/Control/MotionGenerators/JointPositionMotionGenerator.h"

#include <optional>
#include <vector>

#include <kdl/velocityprofile_trap.hpp>

#include "Host/Core/Log.h"
#include "Source/Control/MotionGenerators/BrakingRamp.h"
#include "Source/Control/MotionGenerators/JointSetpoints.h"
#include "Source/Model/RobotGroup.h"
#include "Source/Model/RobotJoint.h"
#include "Source/Model/RobotSegmentMap.h"
#include "Source/Runtime/RobotInstance.h"

namespace Kestrova {
namespace Robotics {
namespace {

const char* const logCategory = "JointPositionMotionGenerator";

}  // namespace

struct JointPositionMotionGenerator::Impl
{
	const Parameters* parameters = nullptr;
	// One profile per joint, in the order of the main group's joints and of the joint vector.
	std::vector<KDL::VelocityProfile_Trap> profiles;
	/// Per joint, the acceleration its profile was planned with; bounds the braking.
	Eigen::VectorXd accelerationLimits;
	/// False when a limit a joint's profile uses is not positive: nothing sensible can be planned.
	bool limitsUsable = false;
	std::optional<BrakingRamp> braking;
	/// timeSinceStart at which braking began.
	double brakingStartTime = 0.0;
};

JointPositionMotionGenerator::JointPositionMotionGenerator(std::unique_ptr<MotionGeneratorParametersInterface> parameters)
	: MotionGenerator(std::move(parameters))
	, m_impl(std::make_unique<Impl>())
{}

JointPositionMotionGenerator::JointPositionMotionGenerator(const JointPositionMotionGenerator& other)
	: MotionGenerator(other.parameters ? other.parameters->clone() : nullptr)
	, m_impl(std::make_unique<Impl>(*other.m_impl))
{
	if (other.startState)
		startState = std::make_unique<RobotState>(*other.startState);
	m_impl->parameters = dynamic_cast<const Parameters*>(parameters.get());
}

JointPositionMotionGenerator::~JointPositionMotionGenerator() = default;

bool JointPositionMotionGenerator::initImpl()
{
	const auto* target = dynamic_cast<const Parameters*>(parameters.get());
	if (!target)
		return false;
	m_impl->parameters = target;
	m_impl->profiles.clear();
	m_impl->braking.reset();

	const auto& model = *startState->instance->model();
	const auto joints = model.mainGroup()->segments().joints(true);
	const auto jointCount = static_cast<Eigen::Index>(model.numberOfJoints());
	if (target->targetJointPositions.size() != jointCount || static_cast<Eigen::Index>(joints.size()) != jointCount)
	{
		Log::log(Log::Error, logCategory, "Wrong number of joints");
		return false;
	}
	// Only a negative value is refused here; a zero limit passes init and is caught by
	// limitsUsable in step.
	if (target->rotationalVelocity < 0)
	{
		Log::log(Log::Error, logCategory, "Requested joint velocity is negative");
		return false;
	}
	const Eigen::VectorXd& q0 = startState->jointState.position.desiredOrMeasured();
	if (q0.size() != jointCount)
	{
		Log::log(Log::Error, logCategory,
			"Wrong number of joints in the robot's state: " + std::to_string(q0.size()) + " instead of " +
				std::to_string(jointCount));
		return false;
	}

	m_impl->accelerationLimits.resize(jointCount);
	// Starts from the rotational limits whatever the joint types, and each prismatic joint also
	// requires positive translational limits. Example: rotational velocity 1 with acceleration 0
	// makes the whole plan unusable.
	m_impl->limitsUsable = target->rotationalVelocity > 0 && target->rotationalAcceleration > 0;
	for (Eigen::Index i = 0; i < jointCount; ++i)
	{
		const auto& joint = *joints[static_cast<size_t>(i)];
		const auto [lower, upper] = joint.limits();
		const double goal = target->targetJointPositions(i);
		// Only goals are checked against the limits, not start positions.
		if (goal < lower || goal > upper)
		{
			Log::log(Log::Error, logCategory, "Target position out of range for joint " + std::to_string(i));
			return false;
		}
		double velocity = 0.0;
		double acceleration = 0.0;
		if (joint.type() == RobotJoint::Type::Revolute)
		{
			velocity = target->rotationalVelocity;
			acceleration = target->rotationalAcceleration;
		}
		else if (joint.type() == RobotJoint::Type::Prismatic)
		{
			velocity = target->translationalVelocity;
			acceleration = target->translationalAcceleration;
			m_impl->limitsUsable = m_impl->limitsUsable && velocity > 0 && acceleration > 0;
		}
		else
		{
			Log::log(Log::Error, logCategory, "Unsupported joint type");
			return false;
		}
		m_impl->profiles.emplace_back(velocity, acceleration);
		m_impl->profiles.back().SetProfile(q0(i), goal);
		m_impl->accelerationLimits(i) = acceleration;
	}
	return true;
}

void JointPositionMotionGenerator::step(const ControlIterationInfo& info, MotionGeneratorOutput<Eigen::VectorXd>& output)
{
	const Eigen::VectorXd& q = currentJointPositions(info, *startState);
	output.error = false;
	// Checked before braking, so a plan with unusable limits never brakes and ends at once at the
	// current positions.
	if (!m_impl->limitsUsable)
	{
		output.finished = true;
		output.error = true;
		output.value = q;
		return;
	}

	const auto jointCount = static_cast<Eigen::Index>(m_impl->profiles.size());
	const double t = info.timeSinceStart;
	if (stopRequested.load() && !m_impl->braking)
	{
		// Brake from where the plan is now, so that the set-points neither jump
		// back to the measured positions nor stop dead.
		Eigen::VectorXd positions(jointCount);
		Eigen::VectorXd velocities(jointCount);
		for (Eigen::Index i = 0; i < jointCount; ++i)
		{
			positions(i) = m_impl->profiles[static_cast<size_t>(i)].Pos(t);
			velocities(i) = m_impl->profiles[static_cast<size_t>(i)].Vel(t);
		}
		m_impl->braking.emplace(positions, velocities, m_impl->accelerationLimits);
		m_impl->brakingStartTime = t;
	}

	bool atRest = true;
	if (m_impl->braking)
	{
		const double sinceBraking = t - m_impl->brakingStartTime;
		// The ramp writes straight into output.value; rest then means its duration has elapsed.
		m_impl->braking->position(sinceBraking, output.value);
		atRest = sinceBraking >= m_impl->braking->duration();
	}
	else
	{
		output.value.resize(jointCount);
		for (Eigen::Index i = 0; i < jointCount; ++i)
		{
			const auto& profile = m_impl->profiles[static_cast<size_t>(i)];
			output.value(i) = profile.Pos(t);
			// A joint whose move is done reports zero velocity and waits for the others.
			atRest = atRest && profile.Vel(t) == 0.0;
		}
	}
	// Never finished on iteration 0, even when every joint already stands at its target.
	output.finished = info.iteration > 0 && atRest;
	// When the cycle's position vector has another length than the plan, the current positions are
	// answered instead of the planned ones.
	if (q.size() != jointCount)
		output.value = q;
}

}  // namespace Robotics
}  // namespace Kestrova
