#include "Source/Control/Streaming/RuckigMotionGenerators.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "Host/Core/Log.h"
#include "Source/Control/HandoffQueue.h"
#include "Source/Control/Streaming/LatestValueExchange.h"
#include "Source/Runtime/RobotInstance.h"
#include "Support/ruckig/Ruckig.h"

namespace Kestrova {
namespace Robotics {

namespace {

const std::string logCategory = "RuckigCartesianStreamingMotionGenerator";
constexpr std::size_t QueueBlockSize = 512;
constexpr std::size_t InitialGoalCapacity = 15;
/// Initial limits of every joint until initImpl sets the configured ones.
constexpr double initialLimit = 1000.0;

/// Jerk limits (rad/s³) while a stop brings the joints to rest: gentle for the
/// heavy base joints. Every joint after the third takes the third's value, as a
/// zero jerk could never change its acceleration and the joint would not stop.
constexpr std::array<double, 3> StopJerk = {12.0, 10.0, 8.0};

bool isPositive(double value)
{
	return std::isfinite(value) && value > 0.0;
}

void logUnsupportedJointCount(long count)
{
	Log::log(Log::Error, logCategory, "This number of joints is not supported: " + std::to_string(count));
}

}  // namespace

/// What the goal thread, the starting thread and the control thread share.
class RuckigCartesianStreamingMotionGenerator::Impl
{
public:
	Impl(int dofs, std::shared_ptr<const RobotInstance> robotInstance)
		: dofs(dofs)
		, robotInstance(std::move(robotInstance))
		, jointGoals(InitialGoalCapacity)
		, latestJointPositions(Eigen::VectorXd::Zero(dofs))
	{}
	virtual ~Impl() = default;

	/// Turns goalPose into a joint goal for the control thread, seeded with the
	/// control thread's newest joint positions. The caller holds goalMutex.
	bool updateJointPositionGoal()
	{
		if (!goalPose)
			return false;
		const Eigen::VectorXd* current = latestJointPositions.latest();
		if (!current)
			return false;
		// Newton steps from the newest joints: goals that follow a path give joint
		// goals that follow it continuously.
		m_solution = *current;
		if (const auto error = robotInstance->inverseKinematicsNear(*goalPose, m_solution))
		{
			logKinematicsFailure(error->message());
			return false;
		}
		// The control thread copies the goal into fixed-size arrays and cannot check it.
		if (m_solution.size() != dofs || !m_solution.allFinite())
		{
			logKinematicsFailure("The solution is not a finite vector of " + std::to_string(dofs) + " joint positions");
			return false;
		}
		jointGoals.push(m_solution);
		return true;
	}

	const int dofs;
	const std::shared_ptr<const RobotInstance> robotInstance;
	/// The active record, owned by the generator.
	const Parameters* parameters = nullptr;
	std::atomic<bool> decelerate{false};
	std::atomic<bool> endWhenGoalReached{false};

	/// Held by the goal thread and by init (a goal that came before the start),
	/// never by the control thread. Guards goalPose and makes the two one producer
	/// of jointGoals and one reader of latestJointPositions.
	std::mutex goalMutex;
	std::optional<Eigen::Isometry3d> goalPose;
	/// Producer: the goal thread; consumer: the control thread.
	HandoffQueue<Eigen::VectorXd, QueueBlockSize> jointGoals;
	/// Writer: the control thread (init before it starts); reader: the goal thread.
	LatestValueExchange<Eigen::VectorXd> latestJointPositions;

private:
	/// The goal thread's solution, solved in place; guarded by goalMutex.
	Eigen::VectorXd m_solution;

	void logKinematicsFailure(const std::string& reason) const
	{
		std::ostringstream text;
		text << "Failed to compute inverse kinematics for current target pose: \n" << goalPose->matrix() << "\n " << reason;
		Log::log(Log::Error, "", text.str());
	}
};

namespace {

using Output = MotionGeneratorOutput<Eigen::VectorXd>;

/// The trajectory of a robot with N joints; used by the control thread only,
/// after init has set its start.
template <std::size_t N>
class RCSMGImplBase : public RuckigCartesianStreamingMotionGenerator::Impl
{
public:
	RCSMGImplBase(std::shared_ptr<const RobotInstance> robotInstance, double cycleTime)
		: Impl(int(N), std::move(robotInstance))
		, ruckig(std::make_unique<ruckig::Ruckig<N>>(cycleTime))
		, m_dequeuedGoal(Eigen::VectorXd::Zero(N))
	{
		input.control_interface = ruckig::ControlInterface::Position;
		input.synchronization = ruckig::Synchronization::Phase;
		input.max_velocity.fill(initialLimit);
		input.max_acceleration.fill(initialLimit);
		input.max_jerk.fill(initialLimit);
	}

	/// The trajectory rests at q0 under the configured limits.
	void start(const Eigen::VectorXd& q0, const RuckigCartesianStreamingMotionGenerator::Parameters& limits)
	{
		copy(q0, input.current_position);
		copy(q0, input.target_position);
		input.current_velocity.fill(0.0);
		input.current_acceleration.fill(0.0);
		input.max_velocity.fill(limits.maxVelocity);
		input.max_acceleration.fill(limits.maxAcceleration);
		input.max_jerk.fill(limits.maxJerk);
	}

	/// One cycle: takes at most one joint goal and advances the trajectory by one
	/// cycle time. q is the cycle's joint positions, commanded on an error.
	void step(const Eigen::VectorXd& q, Output& step)
	{
		if (jointGoals.pop(m_dequeuedGoal))
			copy(m_dequeuedGoal, input.target_position);
		if (decelerate.load())
			brakeToRest();

		const ruckig::Result result = ruckig->update(input, output);
		// Every negative result is a failure: its output is no step along a trajectory.
		if (result < 0)
		{
			step.finished = false;
			step.error = true;
			step.value = q;
			return;
		}
		output.pass_to_input(input);
		step.finished = result == ruckig::Finished && endWhenGoalReached.load();
		step.error = false;
		step.value = Eigen::Map<const Eigen::VectorXd>(output.new_position.data(), Eigen::Index(N));
	}

	ruckig::InputParameter<N> input;
	ruckig::OutputParameter<N> output;
	std::unique_ptr<ruckig::Ruckig<N>> ruckig;

private:
	static void copy(const Eigen::VectorXd& from, std::array<double, N>& to)
	{
		Eigen::Map<Eigen::VectorXd>(to.data(), Eigen::Index(N)) = from;
	}

	void brakeToRest()
	{
		input.control_interface = ruckig::ControlInterface::Velocity;
		input.synchronization = ruckig::Synchronization::None;
		input.target_velocity.fill(0.0);
		input.target_acceleration.fill(0.0);
		for (std::size_t i = 0; i < N; ++i)
			input.max_jerk[i] = StopJerk[std::min(i, StopJerk.size() - 1)];
	}

	/// Storage the queue moves goals into, so that taking one allocates nothing.
	Eigen::VectorXd m_dequeuedGoal;
};

class RCSMGImpl6 final : public RCSMGImplBase<6>
{
public:
	using RCSMGImplBase<6>::RCSMGImplBase;
};

class RCSMGImpl7 final : public RCSMGImplBase<7>
{
public:
	using RCSMGImplBase<7>::RCSMGImplBase;
};

/// Calls `function` with the implementation of the robot's joint count; any
/// other count is logged and yields a default result.
template <typename Function>
auto typeSwitch(RuckigCartesianStreamingMotionGenerator::Impl& impl, Function&& function)
	-> decltype(function(std::declval<RCSMGImpl6&>()))
{
	using Result = decltype(function(std::declval<RCSMGImpl6&>()));
	switch (impl.dofs)
	{
		case 6: return function(static_cast<RCSMGImpl6&>(impl));
		case 7: return function(static_cast<RCSMGImpl7&>(impl));
		default: logUnsupportedJointCount(impl.dofs); return Result();
	}
}

std::unique_ptr<RuckigCartesianStreamingMotionGenerator::Impl> makeImpl(
	std::shared_ptr<const RobotInstance> robotInstance, double cycleTime)
{
	const unsigned int joints = robotInstance->model()->numberOfJoints();
	switch (joints)
	{
		case 6: return std::make_unique<RCSMGImpl6>(std::move(robotInstance), cycleTime);
		case 7: return std::make_unique<RCSMGImpl7>(std::move(robotInstance), cycleTime);
		default: logUnsupportedJointCount(long(joints)); return nullptr;
	}
}

}  // namespace

RuckigCartesianStreamingMotionGenerator::RuckigCartesianStreamingMotionGenerator(
	std::unique_ptr<MotionGeneratorParametersInterface> parameters, std::shared_ptr<const RobotInstance> robotInstance)
	: MotionGenerator(std::move(parameters))
{
	if (!robotInstance)
	{
		Log::log(Log::Error, logCategory, "No robot instance provided");
		return;
	}
	// Without this generator's record there is no cycle time; init reports the record.
	if (const auto* record = dynamic_cast<const Parameters*>(this->parameters.get()))
		impl = makeImpl(std::move(robotInstance), record->cycleTime);
}

RuckigCartesianStreamingMotionGenerator::~RuckigCartesianStreamingMotionGenerator() = default;

bool RuckigCartesianStreamingMotionGenerator::initImpl()
{
	const auto* record = dynamic_cast<const Parameters*>(parameters.get());
	if (!record)
		return false;
	if (!impl)
	{
		Log::log(Log::Error, logCategory, "The motion cannot start: the generator supports robots with 6 or 7 joints only");
		return false;
	}
	if (!isPositive(record->maxVelocity) || !isPositive(record->maxAcceleration) || !isPositive(record->maxJerk) ||
		!isPositive(record->cycleTime))
	{
		Log::log(Log::Error, logCategory,
			"The motion cannot start: maximum velocity, acceleration, jerk and the cycle time must be positive");
		return false;
	}
	impl->parameters = record;

	const JointQuantities& positions = startState->jointState.position;
	const Eigen::VectorXd& q0 = positions.commandedOrDesiredOrMeasured();
	for (const Eigen::Index count : {positions.measured.size(), q0.size()})
	{
		if (count != impl->dofs)
		{
			Log::log(Log::Error, logCategory,
				"The configured number of DOFs (" + std::to_string(impl->dofs) +
					") does not agree with the number of joints of the robot (" + std::to_string(count) + ")");
			return false;
		}
	}

	impl->latestJointPositions.publish(q0);
	typeSwitch(*impl, [&](auto& trajectory) { trajectory.start(q0, *record); });

	std::lock_guard<std::mutex> lock(impl->goalMutex);
	if (impl->goalPose)
		impl->updateJointPositionGoal();
	return true;
}

void RuckigCartesianStreamingMotionGenerator::step(
	const ControlIterationInfo& info, MotionGeneratorOutput<Eigen::VectorXd>& output)
{
	// Without the cycle's state there are no current joints to command.
	if (!info.robotState)
	{
		output = {!impl, true, Eigen::VectorXd()};
		return;
	}
	const Eigen::VectorXd& q = info.robotState->jointState.position.commandedOrDesiredOrMeasured();
	// A generator built for an unsupported robot never plans; a step by mistake ends the motion.
	if (!impl || q.size() != impl->dofs)
	{
		output.finished = !impl;
		output.error = true;
		output.value = q;
		return;
	}

	impl->latestJointPositions.publish(q);
	if (!typeSwitch(*impl, [&](auto& trajectory) {
			trajectory.step(q, output);
			return true;
		}))
		output = Output();
}

bool RuckigCartesianStreamingMotionGenerator::requestStop()
{
	if (!setEndMotionWhenGoalReached(true))
		return false;
	return decelerateToZeroVelocity();
}

bool RuckigCartesianStreamingMotionGenerator::decelerateToZeroVelocity()
{
	if (!impl)
		return false;
	impl->decelerate.exchange(true);
	return true;
}

bool RuckigCartesianStreamingMotionGenerator::endMotionWhenGoalReached() const
{
	return impl && impl->endWhenGoalReached.load();
}

bool RuckigCartesianStreamingMotionGenerator::setEndMotionWhenGoalReached(bool endMotion) const
{
	if (!impl || (!endMotion && impl->decelerate.load()))
		return false;
	impl->endWhenGoalReached.exchange(endMotion);
	return true;
}

bool RuckigCartesianStreamingMotionGenerator::updateGoal(const Eigen::Isometry3d& goal)
{
	if (!impl)
		return false;
	if (impl->decelerate.load())
	{
		Log::log(Log::Debug, logCategory, "Can't update goal position: stopping in progress");
		return false;
	}
	std::lock_guard<std::mutex> lock(impl->goalMutex);
	impl->goalPose = goal;
	impl->updateJointPositionGoal();
	return true;
}

}  // namespace Robotics
}  // namespace Kestrova
