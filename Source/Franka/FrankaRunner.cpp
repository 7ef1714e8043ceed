/*
 * Drives one Panda through the robot library. connect opens the link and starts a monitor thread
 * that publishes states. startMotion runs a generator on its own control thread inside the
 * library's control loop, using a native impedance controller. During a motion the control
 * callback pushes each state into a queue that the monitor drains; between motions the monitor
 * reads the robot itself, taking the robot mutex only when it is free. status() derives the
 * runner's state from the motion record, the stop flag and the last library state, and a library
 * error in the monitor marks the connection lost.
 */
#include "Source/Franka/FrankaRunner.h"

#include <chrono>
#include <cmath>
#include <sstream>
#include <thread>

#include <franka/exception.h>

#include "Host/Core/Log.h"
#include "Source/Common/SimpleErrorMessage.h"
#include "Source/Control/TorqueControllers/ConstantForceTorqueController.h"
#include "Source/Franka/FrankaConversions.h"
#include "Source/Franka/FrankaLocation.h"
#include "Source/Runtime/RobotInstance.h"

namespace Kestrova {
namespace Robotics {

namespace FrankaControllers {
// Names of the offered configurations and of their parameters; applyNativeControllerParameters and
// createController match on them exactly.
const std::string NATIVE_CARTESIAN_IMPEDANCE = "Native Cartesian Impedance";
const std::string NATIVE_JOINT_IMPEDANCE = "Native Joint Impedance";
const std::string CONSTANT_FORCE = "Constant Force";
const std::string TRANSLATIONAL_STIFFNESS = "Translational Stiffness";
const std::string ROTATIONAL_STIFFNESS = "Rotational Stiffness";
const std::string JOINT_STIFFNESS = "Stiffness";
}  // namespace FrankaControllers

namespace {

const std::string logCategory = "Robotics.FrankaRunner";
const std::string startMotionLogCategory = "FrankaRunner::startMotion";

/// What a user must change when the robot library refuses to run without real-time scheduling.
const char* const realtimeAdvice =
	"The robot library runs a motion only with real-time scheduling, and this computer did not grant it: start it"
	" with a real-time (PREEMPT_RT) kernel, where /sys/kernel/realtime reads 1, and give your user the right to"
	" real-time priority (for example the line \"@realtime - rtprio 99\" in /etc/security/limits.conf with your"
	" user in the group realtime, then log in again); then start the motion again";

/// Measured velocities come from differencing positions; this much above the
/// limit is rounding, not speed.
constexpr double velocityTolerance = 1e-9;

/// "1000 1000 1000 ": each value in the stream's default format followed by a blank.
std::string vectorText(const Eigen::Vector3d& values)
{
	std::ostringstream text;
	for (int i = 0; i < 3; ++i)
		text << values[i] << ' ';
	// Read back as a three-vector parameter by applyNativeControllerParameters.
	return text.str();
}

std::vector<ControllerConfiguration> offeredConfigurations()
{
	// Defaults: 1000 on each translational axis, 100 on each rotational axis, and 100 for every
	// joint. startMotion uses whichever configuration is in activeConfiguration.
	ControllerConfiguration cartesian;
	cartesian.name = FrankaControllers::NATIVE_CARTESIAN_IMPEDANCE;
	cartesian.native = true;
	cartesian.parameters.setParam(
		FrankaControllers::TRANSLATIONAL_STIFFNESS, vectorText(Eigen::Vector3d(1000.0, 1000.0, 1000.0)));
	cartesian.parameters.setParam(FrankaControllers::ROTATIONAL_STIFFNESS, vectorText(Eigen::Vector3d(100.0, 100.0, 100.0)));
	ControllerConfiguration joint;
	joint.name = FrankaControllers::NATIVE_JOINT_IMPEDANCE;
	joint.native = true;
	// One value, applied to all seven joints.
	joint.parameters.setParam(FrankaControllers::JOINT_STIFFNESS, 100);
	return {cartesian, joint};
}

bool isValidSetpoint(const Eigen::VectorXd& value)
{
	// Only the first seven entries are checked: a longer vector passes, while a shorter one or a
	// NaN or infinity among them fails.
	return value.size() >= 7 && value.head<7>().allFinite();
}

bool isValidSetpoint(const Eigen::Isometry3d& value)
{
	// All sixteen matrix entries must be finite, the bottom row included.
	return value.matrix().allFinite();
}

/// The command that holds the robot where it was last commanded.
franka::JointPositions holdCommand(const franka::RobotState& state, const franka::JointPositions*)
{
	// q_d is the last commanded joint position, so holding it commands no jump.
	return franka::JointPositions(state.q_d);
}

franka::CartesianPose holdCommand(const franka::RobotState& state, const franka::CartesianPose*)
{
	// O_T_EE_c is the last commanded pose; the pointer argument only selects this overload.
	return franka::CartesianPose(state.O_T_EE_c);
}

}  // namespace

/// What one motion's control thread and callback work with; made by
/// startMotion, then used only by the motion thread.
struct FrankaRunner::MotionContext
{
	// The start state is copied into scratch, so the first per-cycle conversion reuses storage of
	// the right shape.
	MotionContext(const RobotState& start, ControllerConfiguration configuration)
		: scratch(start)
		, configuration(std::move(configuration))
	{
		info.robotState = start;
	}

	ControlIterationInfo info;
	/// Converted into in place every cycle, then copied into info: no allocation.
	RobotState scratch;
	ControllerConfiguration configuration;
	// Set by the control callback and read after the loop returns, to decide whether the motion's
	// future is fulfilled.
	bool finished = false;
	bool velocityExceeded = false;
	bool invalidSetpoint = false;
};

// Only the address is copied from the location. The joint velocity limit is taken from the rate
// limits and checked again at every motion start.
FrankaRunner::FrankaRunner(
	const FrankaLocation& location, const std::shared_ptr<RobotInstance>& instance, const RateLimits& limits)
	: RobotRunner(std::make_unique<FrankaLocation>(location.ip.value()), instance, limits)
	, m_exchange(std::make_unique<RealtimeExchange>())
	, m_jointVelocityLimit(limits.rotationalVelocity)
{
	// The active configuration starts empty: a motion started before a caller chose one ends at once ("Not tested yet!").
	configurations = offeredConfigurations();
}

FrankaRunner::~FrankaRunner()
{
	// A running motion would hold its thread (and so this destructor) until its
	// generator finishes, which a streaming motion never does: the robot stops it.
	if (hasMotionRecord() && m_robot)
	{
		// Set before stop so that the ControlException caused by the stop is not reported as a
		// failure by the control thread.
		m_stopRequested.store(true);
		try
		{
			m_robot->stop();
		}
		catch (const franka::Exception&)
		{}
	}
	endMotionRecord();
	if (m_monitorThread)
		m_monitorThread->requestStop(true);
	// The robot is released last, because both the motion thread and the monitor use it until they
	// are stopped above.
	m_monitorThread.reset();
	m_robot.reset();
}

int FrankaRunner::status() const
{
	// Codes, in check order: 0 when there is no robot or the connection is lost; 3 while a motion
	// runs; 4 for a pending stop, no state yet, Move or Guiding; 5 for reflex, current errors or
	// any other mode; 1 for user stopped; 2 for idle. A running motion reports 3 even in reflex.
	if (!m_robot || m_connectionLost.load())
		return 0;
	if (hasMotionRecord())
		return 3;
	if (m_stopRequested.load())
		return 4;
	std::lock_guard<std::mutex> lock(m_lastFrankaStateMutex);
	if (!m_exchange->lastFrankaState)
		return 4;
	const franka::RobotState& state = *m_exchange->lastFrankaState;
	// Errors win over the mode: idle with current errors gives 5.
	if (state.robot_mode == franka::RobotMode::kReflex || static_cast<bool>(state.current_errors))
		return 5;
	switch (state.robot_mode)
	{
		case franka::RobotMode::kIdle: return 2;
		case franka::RobotMode::kMove:
		case franka::RobotMode::kGuiding: return 4;
		case franka::RobotMode::kUserStopped: return 1;
		default: return 5;
	}
}

bool FrankaRunner::isMoving() const
{
	return status() == 3;
}

bool FrankaRunner::isError() const
{
	return status() == 5;
}

bool FrankaRunner::canStartNewMotion() const
{
	// Only status 2 allows a motion: connected, idle, no errors, no pending stop and no motion
	// running.
	return status() == 2;
}

bool FrankaRunner::connect()
{
	// Anything but a FrankaLocation is refused before the current connection is touched.
	auto* frankaLocation = dynamic_cast<FrankaLocation*>(location.get());
	if (!frankaLocation)
	{
		Log::log(Log::Error, logCategory, "Wrong type of RobotLocation provided");
		return false;
	}
	const std::string ip = frankaLocation->ip.value();
	// A motion's thread holds the robot, so connecting is refused rather than pulling the robot
	// away from it.
	if (hasMotionRecord())
	{
		Log::log(Log::Warning, logCategory, "Tried connecting to the robot during a motion");
		return false;
	}
	// No thread may use a connection that is being replaced.
	if (m_monitorThread)
		m_monitorThread->requestStop(true);
	{
		std::lock_guard<std::mutex> lock(m_robotMutex);
		// The old link is dropped before the new one is opened, so a failed connect leaves no
		// connection at all.
		m_robot.reset();
	}
	try
	{
		// kEnforce makes motions fail without real-time scheduling (see realtimeAdvice). 50 is the
		// library's log size, which is how many records a ControlException carries.
		auto robot = std::make_unique<franka::Robot>(ip, franka::RealtimeConfig::kEnforce, 50);
		// One state read proves the link and gives status() and the first motion start something
		// to work with before the monitor runs.
		const franka::RobotState state = robot->readOnce();
		storeLastFrankaState(state);
		try
		{
			// Without a model the native dynamics functions return errors, but the connection
			// still succeeds.
			m_exchange->model = robot->loadModel();
		}
		catch (const franka::ModelException&)
		{
			Log::log(Log::Error, logCategory, "Could not load the robot model from the Franka Panda at IP " + ip);
			Log::log(Log::Error, logCategory, "Generic robot dynamics will be used instead of the Franka ones");
		}
		{
			std::lock_guard<std::mutex> lock(m_robotMutex);
			// Published only after the first state and the model are in place.
			m_robot = std::move(robot);
		}
		m_connectionLost.store(false);
		publishFrankaState(state);
		// Started last, after m_robot is set, because it reads the robot between motions.
		m_monitorThread = std::make_unique<Threading::StoppableThread>([this] { monitor(); });
		return true;
	}
	catch (const franka::NetworkException&)
	{
		Log::log(Log::Error, logCategory, "Could not connect to Franka Panda at IP " + ip);
	}
	catch (const franka::Exception& exception)
	{
		Log::log(Log::Error, logCategory, "Could not connect to Franka Panda at IP " + ip + ": " + exception.what());
	}
	// Any failure leaves no robot; the monitor was already stopped above.
	std::lock_guard<std::mutex> lock(m_robotMutex);
	m_robot.reset();
	return false;
}

bool FrankaRunner::disconnect()
{
	if (hasMotionRecord())
	{
		Log::log(Log::Warning, logCategory, "Tried disconnecting from the robot during a motion");
		return false;
	}
	// The monitor is stopped before the robot it reads is dropped.
	if (m_monitorThread)
		m_monitorThread->requestStop(true);
	std::lock_guard<std::mutex> lock(m_robotMutex);
	m_robot.reset();
	return true;
}

void FrankaRunner::monitor()
{
	// Example: m_monitoringRate 100 gives decimation 10, so every tenth queued state goes to the
	// callbacks, which is 100 per second at the loop's 1000 states per second.
	const unsigned int decimation = 1000 / m_monitoringRate;
	unsigned int counter = 0;
	franka::RobotState state;
	try
	{
		while (!Threading::StoppableThread::isStopRequested())
		{
			// Queued states from a running control loop come first. Each is stored, published and
			// counted, so readStateAfterMotion can tell when the queue is drained.
			if (m_exchange->stateQueue.pop(state))
			{
				storeLastFrankaState(state);
				publishFrankaState(state);
				// Only queued states reach the monitoring callbacks; states read directly between
				// motions go to none.
				if (counter % decimation == 0)
				{
					std::lock_guard<std::mutex> lock(m_callbackMutex);
					for (const auto& callback : m_monitoringCallbacks)
						callback(state);
				}
				++counter;
				// The release pairs with the acquire in readStateAfterMotion, so the count rises
				// only after the state is published.
				m_exchange->publishedQueuedStates.fetch_add(1, std::memory_order_release);
			}
			else if (!m_exchange->controlLoopRunning.load())
			{
				bool read = false;
				{
					// Never waits for a motion that took the robot just now.
					std::unique_lock<std::mutex> lock(m_robotMutex, std::try_to_lock);
					// Rechecked under the lock, because the control thread sets controlLoopRunning
					// before it takes this mutex.
					if (lock.owns_lock() && !m_exchange->controlLoopRunning.load() && m_robot)
					{
						state = m_robot->readOnce();
						read = true;
					}
				}
				// Published without the robot mutex, so that listeners may change the robot's settings.
				if (read)
				{
					storeLastFrankaState(state);
					publishFrankaState(state);
				}
			}
			if (!Threading::StoppableThread::sleepFor(std::chrono::microseconds(100)))
				break;
		}
	}
	catch (const franka::Exception& exception)
	{
		// A library error in either read path ends the monitor for good; only a new connect starts
		// another one.
		const auto* frankaLocation = dynamic_cast<const FrankaLocation*>(location.get());
		Log::log(Log::Error, logCategory,
			"Lost the connection to the Franka robot at IP " + (frankaLocation ? frankaLocation->ip.value() : std::string()) +
				": " + exception.what() + "; connect again to continue");
		// After the message: whoever sees the status change finds the reason logged.
		m_connectionLost.store(true);
	}
}

void FrankaRunner::stopMotion()
{
	{
		std::lock_guard<std::mutex> lock(m_activeGeneratorMutex);
		// A running generator is asked to finish on its own; the robot is stopped directly only
		// when there is none.
		if (m_activeGenerator)
		{
			m_activeGenerator->requestStop();
			return;
		}
	}
	Log::log(Log::Warning, logCategory, "Neither a motion generator nor a pure torque controller are active; requesting stop");
	if (!m_robot)
	{
		Log::log(Log::Error, logCategory, "Not connected to the robot: there is nothing to stop");
		return;
	}
	// Set before stop() so that a running control thread takes the resulting ControlException as
	// requested.
	m_stopRequested.store(true);
	try
	{
		m_robot->stop();
	}
	catch (const franka::Exception& exception)
	{
		Log::log(Log::Error, logCategory, std::string("Stopping the robot failed: ") + exception.what());
	}
	// Cleared again when no loop runs, since no exception will consume it then. Left set, it would
	// keep status at 4.
	if (!m_exchange->controlLoopRunning.load())
		m_stopRequested.store(false);
}

bool FrankaRunner::tryRecoverFromError()
{
	if (!m_robot)
	{
		Log::log(Log::Error, logCategory, "Automatic error recovery failed");
		Log::log(Log::Error, logCategory, "Not connected to the robot");
		return false;
	}
	try
	{
		// Clears the robot's error state so that status can return to 2.
		m_robot->automaticErrorRecovery();
		return true;
	}
	catch (const franka::Exception& exception)
	{
		Log::log(Log::Error, logCategory, "Automatic error recovery failed");
		Log::log(Log::Error, logCategory, exception.what());
		return false;
	}
}

void FrankaRunner::setRateLimits(RateLimits limits)
{
	StatusInterface::setRateLimits(limits);
	// Kept as its own atomic because the control callback reads it every cycle without a lock.
	m_jointVelocityLimit.store(limits.rotationalVelocity);
}

MotionResult FrankaRunner::startMotion(std::unique_ptr<MotionGenerator<Eigen::VectorXd>>&& generator)
{
	// Joint set-points need no robot state for their conversion.
	return startMotion<Eigen::VectorXd, franka::JointPositions>(std::move(generator),
		[](const Eigen::VectorXd& value, const franka::RobotState&) { return jointPositionToFrankaJointPosition(value); });
}

MotionResult FrankaRunner::startMotion(std::unique_ptr<MotionGenerator<Eigen::Isometry3d>>&& generator)
{
	return startMotion<Eigen::Isometry3d, franka::CartesianPose>(
		std::move(generator), [this](const Eigen::Isometry3d& world_T_goal, const franka::RobotState& state) {
			const Eigen::Isometry3d base_T_goal = instance->world_T_base().inverse(Eigen::Isometry) * world_T_goal;
			// The override when set, else the model's nominal effector (the flange, on the Panda arm).
			const Eigen::Isometry3d flange_T_effector = instance->flange_T_effector();
			// The library commands its configured EE frame, so the goal for the configured
			// effector is shifted by effector_T_EE = flange_T_effector⁻¹ · F_T_EE. Example: when
			// both describe the same frame, effector_T_EE is identity and base_T_goal is sent
			// unchanged.
			const Eigen::Isometry3d effector_T_EE = flange_T_effector.inverse(Eigen::Isometry) * frankaPoseToIsom3(state.F_T_EE);
			return franka::CartesianPose(isom3ToFrankaPose(base_T_goal * effector_T_EE));
		});
}

template <typename T, typename Command>
MotionResult FrankaRunner::startMotion(
	std::unique_ptr<MotionGenerator<T>>&& generator, std::function<Command(const T&, const franka::RobotState&)> conversion)
{
	// Every early return leaves the generator with the caller: the parameter is a reference, and
	// nothing has been moved out of it yet.
	if (!canStartNewMotion())
	{
		Log::log(Log::Error, startMotionLogCategory, "The robot is not ready to start a motion");
		return std::nullopt;
	}
	if (!generator)
	{
		Log::log(Log::Error, startMotionLogCategory, "Invalid motion generator");
		return std::nullopt;
	}
	const double velocityLimit = m_jointVelocityLimit.load();
	// Written as a negated comparison so that a NaN limit is refused too.
	if (!(velocityLimit > 0.0))
	{
		std::ostringstream text;
		text << "The joint velocity limit is " << velocityLimit
			 << " rad/s, so the robot could not move; set the rate limits before starting a motion";
		Log::log(Log::Error, startMotionLogCategory, text.str());
		return std::nullopt;
	}
	const std::shared_ptr<const RobotState> start = lastState();
	if (!start)
	{
		Log::log(Log::Error, startMotionLogCategory, "No robot state has been received yet");
		return std::nullopt;
	}
	// The generator plans from the last published state; a false result starts nothing.
	if (!generator->init(*start))
	{
		Log::log(Log::Error, startMotionLogCategory,
			"The motion generator could not plan the motion from the robot's state; no motion started");
		return std::nullopt;
	}
	// The configuration is copied, so later changes to activeConfiguration do not reach this
	// motion.
	auto context = std::make_shared<MotionContext>(*start, activeConfiguration);
	MotionGenerator<T>* stepped = generator.get();
	// The typed raw pointer is kept for stepping, while ownership passes to the motion record as a
	// base pointer.
	std::unique_ptr<MotionGeneratorBase> owned(generator.release());
	// Held across starting the thread. The thread clears m_activeGenerator under this mutex when
	// it ends, so it cannot clear it before it is set below.
	std::lock_guard<std::mutex> lock(m_activeGeneratorMutex);
	auto future = startMotionRecord(owned, std::is_same_v<T, Eigen::Isometry3d>,
		[this, context, stepped, conversion] { runControlThread<T, Command>(context, stepped, conversion); });
	if (!future)
	{
		// On refusal, ownership goes back to the caller's pointer. The cast is valid because the
		// object came from a MotionGenerator<T>.
		generator.reset(static_cast<MotionGenerator<T>*>(owned.release()));
		Log::log(Log::Error, startMotionLogCategory, "The robot is not ready to start a motion");
		return std::nullopt;
	}
	m_activeGenerator = stepped;
	return future;
}

template <typename T, typename Command>
void FrankaRunner::runControlThread(const std::shared_ptr<MotionContext>& context, MotionGenerator<T>* generator,
	const std::function<Command(const T&, const franka::RobotState&)>& conversion)
{
	MotionContext& motion = *context;
	// Set before the robot mutex is taken, so the monitor stops reading the robot directly and
	// waits for queued states instead.
	m_exchange->controlLoopRunning.exchange(true);
	bool loopReturned = false;
	try
	{
		// Held for the whole control loop: anything else that locks the robot mutex waits until
		// the loop returns.
		std::lock_guard<std::mutex> lock(m_robotMutex);
		// Thrown as a library exception so that it takes the generic failure path below and is
		// reported.
		if (!m_robot)
			throw franka::NetworkException("Not connected to the robot");
		if (motion.configuration.native)
		{
			// Missing or unreadable parameters throw std::runtime_error before the robot is
			// touched; the generic handler reports it.
			const franka::ControllerMode mode = applyNativeControllerParameters(*m_robot, motion.configuration);
			// Kept across cycles so that stepping the generator reuses its storage.
			MotionGeneratorOutput<T> output;
			const std::function<Command(const franka::RobotState&, franka::Duration)> callback =
				[this, &motion, generator, &conversion, &output](
					const franka::RobotState& state, franka::Duration period) -> Command {
				// Relaxed ordering, because a limit changed between cycles only needs to show up
				// eventually.
				const double limit = m_jointVelocityLimit.load(std::memory_order_relaxed);
				bool exceeded = false;
				// Example: with a limit of 2.0 rad/s, a joint at 2.0000000005 passes and one at
				// 2.01 ends the motion.
				for (double velocity : state.dq)
					if (std::abs(velocity) > limit + velocityTolerance)
					{
						exceeded = true;
						break;
					}
				if (exceeded)
					Log::log(Log::Error, logCategory, "Exceeded joint velocity");
				// Every cycle's state goes to the monitor through the queue. The counter lets
				// readStateAfterMotion wait for the monitor to catch up.
				m_exchange->stateQueue.push(state);
				m_exchange->queuedStates.fetch_add(1, std::memory_order_release);

				// The effector override is read again every cycle, so a change during the motion
				// shows in the state the generator sees.
				updateRobotStateFromFranka(motion.scratch, state, instance->flange_T_effector_override());
				*motion.info.robotState = motion.scratch;
				motion.info.dt = period.toSec();
				motion.info.iteration += 1;
				// Sums the library's reported periods, so cycles the library missed count in the
				// elapsed time.
				motion.info.timeSinceStart += motion.info.dt;
				if (motion.info.iteration == 0)
					motion.info.startTime = std::chrono::steady_clock::now();

				// output keeps its storage across cycles, and the generator overwrites it on each
				// call.
				generator->step(motion.info, output);
				if (output.finished)
				{
					Log::log(
						Log::Info, logCategory, "motion finished after " + std::to_string(motion.info.iteration) + " iterations");
					motion.finished = true;
				}
				// Checked every cycle. Once one set-point fails, the motion stays marked even if
				// later ones are valid.
				const bool validSetpoint = isValidSetpoint(output.value);
				if (!validSetpoint && !motion.invalidSetpoint)
					Log::log(Log::Error, logCategory,
						"The motion generator gave an invalid set-point (too few joints or not a number); the motion ends");
				motion.invalidSetpoint = motion.invalidSetpoint || !validSetpoint;
				// Never a command the generator did not mean: hold and end the motion.
				Command command =
					validSetpoint ? conversion(output.value, state) : holdCommand(state, static_cast<const Command*>(nullptr));
				motion.velocityExceeded = motion.velocityExceeded || exceeded;
				// motion_finished makes the library end the loop after this command, and any one
				// of the three reasons sets it.
				if (exceeded || motion.finished || motion.invalidSetpoint)
					command.motion_finished = true;
				return command;
			};
			// Runs with the configured controller mode, rate limiting on and a 100 Hz cutoff. It
			// returns once a command marked finished is accepted, and throws on any error.
			m_robot->control(callback, mode, true, 100.0);
			loopReturned = true;
			// Still inside the robot lock and with controlLoopRunning set, so this read cannot
			// race the monitor's direct reads.
			readStateAfterMotion();
		}
		else
			Log::log(Log::Error, logCategory, "Not tested yet!");
	}
	catch (const franka::ControlException& exception)
	{
		// A stop this runner asked for also raises a ControlException. The flag, consumed here,
		// keeps that case from being reported.
		if (!m_stopRequested.exchange(false))
		{
			writeFailureReport(motion, exception.what());
			std::lock_guard<std::mutex> lock(m_callbackMutex);
			for (const auto& callback : m_exceptionLoggingCallbacks)
				callback(exception.log);
		}
	}
	catch (const franka::RealtimeException& exception)
	{
		writeFailureReport(motion, exception.what());
		// Raised because kEnforce requires real-time scheduling that the system did not grant.
		Log::log(Log::Error, logCategory, realtimeAdvice);
	}
	catch (const std::exception& exception)
	{
		writeFailureReport(motion, exception.what());
	}
	catch (...)
	{
		writeFailureReport(motion, "an exception of unknown type");
	}
	// Cleared only after the final state is read, so the monitor resumes direct reads after it.
	m_exchange->controlLoopRunning.exchange(false);
	{
		std::lock_guard<std::mutex> lock(m_activeGeneratorMutex);
		// Cleared before the record is finished, so a stopMotion arriving after the future fires
		// finds no generator.
		m_activeGenerator = nullptr;
	}
	// Any other end leaves a broken promise in the caller's future.
	if (loopReturned && motion.finished && !motion.velocityExceeded && !motion.invalidSetpoint)
		finishMotionRecord(true);
}

void FrankaRunner::writeFailureReport(const MotionContext& context, const std::string& reason) const
{
	const int iterations = context.info.iteration;
	const double seconds = context.info.timeSinceStart;
	// Example: 500 iterations in 0.6 s gives about 833 it/s, which also triggers the performance
	// warning below (more than two iterations and under 950 it/s).
	const double rate = seconds > 0.0 ? iterations / seconds : 0.0;
	std::ostringstream text;
	text << "Control loop interrupted after " << iterations << " iterations in " << seconds << " seconds (" << rate << " it/s)";
	Log::log(Log::Error, logCategory, text.str());
	if (iterations > 2 && iterations / seconds < 950.0)
		Log::log(Log::Warning, logCategory,
			"You might need to check the performance of your control loop (it ideally should perform 1000 it/s)");
	Log::log(Log::Error, logCategory, "Reason for failure:\n" + reason);
}

franka::ControllerMode FrankaRunner::applyNativeControllerParameters(franka::Robot& robot, ControllerConfiguration& configuration)
{
	if (configuration.name == FrankaControllers::NATIVE_CARTESIAN_IMPEDANCE)
	{
		Eigen::Vector3d translational;
		Eigen::Vector3d rotational;
		// Both vectors must parse, or the motion fails before anything is sent.
		if (!configuration.parameters.param(FrankaControllers::TRANSLATIONAL_STIFFNESS, translational) ||
			!configuration.parameters.param(FrankaControllers::ROTATIONAL_STIFFNESS, rotational))
			throw std::runtime_error("Could not set Cartesian impedance parameters");
		// Six values: the translational x, y, z, then the rotational x, y, z.
		robot.setCartesianImpedance(
			{{translational.x(), translational.y(), translational.z(), rotational.x(), rotational.y(), rotational.z()}});
		return franka::ControllerMode::kCartesianImpedance;
	}
	if (configuration.name == FrankaControllers::NATIVE_JOINT_IMPEDANCE)
	{
		double stiffness = 0.0;
		if (!configuration.parameters.param(FrankaControllers::JOINT_STIFFNESS, stiffness))
			throw std::runtime_error("Could not set joint impedance parameters: \"" + FrankaControllers::JOINT_STIFFNESS +
				"\" is missing or not a number");
		std::array<double, 7> values{};
		values.fill(stiffness);
		robot.setJointImpedance(values);
		return franka::ControllerMode::kJointImpedance;
	}
	// For an unknown name no impedance values are sent; the motion still runs in Cartesian
	// impedance mode.
	Log::log(Log::Error, logCategory, "Unknown native controller " + configuration.name + "; using native Cartesian impedance");
	return franka::ControllerMode::kCartesianImpedance;
}

std::unique_ptr<TorqueControllerBase> FrankaRunner::createController(
	const ControllerConfiguration& configuration, DynamicsInterface& dynamics)
{
	// Only the constant force controller is built here; any other name gives null.
	if (configuration.name == FrankaControllers::CONSTANT_FORCE)
	{
		auto parameters = std::make_unique<ConstantForceTorqueController::Parameters>();
		parameters->configure(&configuration.parameters);
		return std::make_unique<ConstantForceTorqueController>(std::move(parameters), dynamics);
	}
	Log::log(Log::Error, logCategory, "Unknown non-native controller " + configuration.name);
	return nullptr;
}

// Both branches return an error; the model check only gives a more specific message.
DynamicsInterface::TorquesResult FrankaRunner::computeCoriolisNative(const RobotState&)
{
	// The plug-in's states carry no robot-library state to evaluate the model at.
	if (!m_exchange->model)
		return SimpleErrorMessage("FrankaRunner: No Franka model loaded, can't compute Coriolis forces", __FILE__, __LINE__);
	return SimpleErrorMessage("FrankaRunner: can't compute Coriolis forces", __FILE__, __LINE__);
}

DynamicsInterface::JacobianResult FrankaRunner::computeJacobianNative(const RobotState&)
{
	if (!m_exchange->model)
		return SimpleErrorMessage("FrankaRunner: No Franka model loaded, can't compute Jacobian", __FILE__, __LINE__);
	return SimpleErrorMessage("FrankaRunner: can't compute Jacobian", __FILE__, __LINE__);
}

DynamicsInterface::TorquesResult FrankaRunner::computeGravityNative(const RobotState&)
{
	if (!m_exchange->model)
		return SimpleErrorMessage("FrankaRunner: No Franka model loaded, can't compute gravity", __FILE__, __LINE__);
	return SimpleErrorMessage("FrankaRunner: can't compute gravity", __FILE__, __LINE__);
}

bool FrankaRunner::activateCollisionPresetImpl(CollisionDetectionPreset preset)
{
	if (!m_robot)
	{
		Log::log(Log::Error, logCategory, "Not connected to the robot: the collision detection preset was not applied");
		return false;
	}
	try
	{
		switch (preset)
		{
			case CollisionDetectionPreset::Careful:
			{
				std::array<double, 7> torqueAcceleration{};
				std::array<double, 7> torqueNominal{};
				std::array<double, 6> forceAcceleration{};
				std::array<double, 6> forceNominal{};
				torqueAcceleration.fill(20.0);
				torqueNominal.fill(10.0);
				forceAcceleration.fill(20.0);
				forceNominal.fill(10.0);
				// Careful: thresholds of 20 while accelerating and 10 nominally, the same for
				// lower and upper bounds, for joint torques and Cartesian forces alike.
				m_robot->setCollisionBehavior(torqueAcceleration, torqueAcceleration, torqueNominal, torqueNominal,
					forceAcceleration, forceAcceleration, forceNominal, forceNominal);
				return true;
			}
			case CollisionDetectionPreset::Off:
			case CollisionDetectionPreset::Compliant:
			{
				std::array<double, 7> torque{};
				std::array<double, 6> force{};
				torque.fill(100.0);
				force.fill(100.0);
				// Off and Compliant share lower and upper thresholds of 100 through the four-array
				// overload.
				m_robot->setCollisionBehavior(torque, torque, force, force);
				return true;
			}
		}
	}
	catch (const franka::Exception& exception)
	{
		Log::log(Log::Error, logCategory, std::string("The robot refused the collision detection preset: ") + exception.what());
		return false;
	}
	// Reached only for a value outside the enum's named cases.
	Log::log(Log::Error, logCategory, "Unknown collision detection preset");
	return false;
}

bool FrankaRunner::setLoad(double mass, const Eigen::Vector3d& centerOfMass, const Eigen::Matrix3d& inertia)
{
	// Refused during a motion, when the control thread holds the robot.
	if (!m_robot || isMoving())
		return false;
	std::array<double, 3> centre{{centerOfMass.x(), centerOfMass.y(), centerOfMass.z()}};
	std::array<double, 9> inertiaValues{};
	// Eigen's default column-major storage puts the inertia into the array column by column.
	Eigen::Map<Eigen::Matrix3d>(inertiaValues.data()) = inertia;
	std::lock_guard<std::mutex> lock(m_robotMutex);
	try
	{
		m_robot->setLoad(mass, centre, inertiaValues);
		return true;
	}
	catch (const franka::Exception& exception)
	{
		Log::log(Log::Error, logCategory, std::string("The robot refused the load: ") + exception.what());
		return false;
	}
}

Eigen::Isometry3d FrankaRunner::endEffectorPosition() const
{
	// Taken from the last stored state, not from a fresh read.
	if (auto state = lastFrankaState())
		return frankaPoseToIsom3(state->O_T_EE);
	Log::log(Log::Error, logCategory, "Not yet connected to the robot, there is no state data!");
	return Eigen::Isometry3d::Identity();
}

Eigen::Isometry3d FrankaRunner::nominalEndEffectorOffset() const
{
	if (auto state = lastFrankaState())
		return frankaPoseToIsom3(state->F_T_NE);
	Log::log(Log::Error, logCategory, "Not yet connected to the robot, there is no state data!");
	return Eigen::Isometry3d::Identity();
}

Eigen::Isometry3d FrankaRunner::endEffectorOffset() const
{
	if (auto state = lastFrankaState())
		return frankaPoseToIsom3(state->F_T_EE);
	Log::log(Log::Error, logCategory, "Not yet connected to the robot, there is no state data!");
	return Eigen::Isometry3d::Identity();
}

bool FrankaRunner::setEndEffectorOffset(const Eigen::Isometry3d& flange_T_effector)
{
	if (!m_robot || isMoving())
		return false;
	// The robot takes the effector relative to its nominal end effector, so the flange-relative
	// pose becomes NE_T_EE = F_T_NE⁻¹ · F_T_EE. Example: with an identity nominal offset, the
	// given pose is sent unchanged.
	const Eigen::Isometry3d NE_T_EE = nominalEndEffectorOffset().inverse(Eigen::Isometry) * flange_T_effector;
	std::lock_guard<std::mutex> lock(m_robotMutex);
	try
	{
		m_robot->setEE(isom3ToFrankaPose(NE_T_EE));
		return true;
	}
	catch (const franka::Exception& exception)
	{
		Log::log(Log::Error, logCategory, std::string("The robot refused the end effector: ") + exception.what());
		return false;
	}
}

void FrankaRunner::addMonitoringCallback(const std::function<void(const franka::RobotState&)>& callback)
{
	// Callbacks run on the monitor or control thread under this same non-recursive mutex, so a
	// callback must not register another one.
	std::lock_guard<std::mutex> lock(m_callbackMutex);
	m_monitoringCallbacks.push_back(callback);
}

void FrankaRunner::addExceptionLoggingCallback(const std::function<void(const std::vector<franka::Record>&)>& callback)
{
	std::lock_guard<std::mutex> lock(m_callbackMutex);
	m_exceptionLoggingCallbacks.push_back(callback);
}

std::optional<franka::RobotState> FrankaRunner::lastFrankaState() const
{
	std::lock_guard<std::mutex> lock(m_lastFrankaStateMutex);
	// Returns a copy, so callers never hold the lock while using it.
	return m_exchange->lastFrankaState;
}

void FrankaRunner::storeLastFrankaState(const franka::RobotState& state)
{
	std::lock_guard<std::mutex> lock(m_lastFrankaStateMutex);
	m_exchange->lastFrankaState = state;
}

void FrankaRunner::readStateAfterMotion()
{
	// Before the motion's future is set, the states of the loop are published and
	// the robot's mode after it is known: whoever the future wakes finds the runner
	// ready (status 2) if the robot is, and the next motion starts from where this
	// one ended. The monitor publishes a queued state every 100 µs pass; if it is
	// gone, the wait gives up.
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
	// Waits until the monitor has published every state the callback queued, for at most one
	// second.
	while (m_exchange->publishedQueuedStates.load(std::memory_order_acquire) <
			m_exchange->queuedStates.load(std::memory_order_acquire) &&
		std::chrono::steady_clock::now() < deadline)
		std::this_thread::sleep_for(std::chrono::microseconds(100));
	try
	{
		// Read while this thread still holds the robot mutex; a failure is left for the monitor to
		// report.
		const franka::RobotState state = m_robot->readOnce();
		storeLastFrankaState(state);
		publishFrankaState(state);
	}
	catch (const franka::Exception&)
	{
		// The monitor reports a lost connection when it next reads.
	}
}

void FrankaRunner::publishFrankaState(const franka::RobotState& state)
{
	// A new immutable state is made each time, so readers holding the previous one keep it
	// unchanged.
	publishState(std::make_shared<const RobotState>(frankaRobotStateToRobotState(state, instance)));
}

}  // namespace Robotics
}  // namespace Kestrova
