#include "Source/Control/Simulation/FakeRobotControlStream.h"

#include <sys/prctl.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "Host/Config/Properties.h"
#include "Host/Config/PropertiesIO.h"
#include "Host/Core/Log.h"
#include "Source/Model/RobotGroup.h"
#include "Source/Model/RobotGroupState.h"
#include "Source/Model/RobotJoint.h"
#include "Source/Model/RobotModel.h"
#include "Source/Model/RobotSegmentMap.h"
#include "Source/Runtime/RobotInstance.h"

namespace Kestrova {
namespace Robotics {

namespace FakeControllers {
const std::string NATIVE_CARTESIAN_IMPEDANCE = "Native Cartesian Impedance";
const std::string NATIVE_JOINT_IMPEDANCE = "Native Joint Impedance";
const std::string CONSTANT_FORCE = "Constant Force";
const std::string TRANSLATIONAL_STIFFNESS = "Translational Stiffness";
const std::string ROTATIONAL_STIFFNESS = "Rotational Stiffness";
const std::string JOINT_STIFFNESS = "Stiffness";
const std::string PLANAR_STIFFNESS = "Planar Stiffness";
const std::string AXIS = "Axis";
const std::string FORCE = "Force";
}  // namespace FakeControllers

namespace {

const char* const logCategory = "FakeRobotControlStream";
const char* const jointPositionKey = "JointPosition";
/// How many states the stream keeps ready for a motion (see launchMotion).
constexpr size_t motionStateReserve = 8;

unsigned long long millisecondsSinceEpochNow()
{
	const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
	return static_cast<unsigned long long>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count());
}

std::vector<ControllerConfiguration> offeredConfigurations()
{
	using namespace FakeControllers;
	ControllerConfiguration cartesianImpedance{NATIVE_CARTESIAN_IMPEDANCE, true, Properties()};
	// Vectors travel as text, each number followed by one blank.
	cartesianImpedance.parameters.setParam(TRANSLATIONAL_STIFFNESS, std::string("1000 1000 1000 "));
	cartesianImpedance.parameters.setParam(ROTATIONAL_STIFFNESS, std::string("100 100 100 "));

	ControllerConfiguration jointImpedance{NATIVE_JOINT_IMPEDANCE, true, Properties()};
	jointImpedance.parameters.setParam(JOINT_STIFFNESS, 100);

	ControllerConfiguration constantForce{CONSTANT_FORCE, false, Properties()};
	constantForce.parameters.setParam(AXIS, std::string("Z"));
	constantForce.parameters.setParam(FORCE, 10);
	constantForce.parameters.setParam(PLANAR_STIFFNESS, 500);
	constantForce.parameters.setParam(ROTATIONAL_STIFFNESS, 50);
	return {cartesianImpedance, jointImpedance, constantForce};
}

std::chrono::microseconds cyclePeriod(double rateHz)
{
	return std::chrono::microseconds(static_cast<int64_t>(1e6 / rateHz));
}

/// Cycles start on a fixed grid, so that the lateness of one wake-up does not
/// slow the mean rate. A cycle that overran by more than a whole period moves the
/// grid to now: missed cycles are skipped, never run in a burst.
std::chrono::steady_clock::time_point nextCycleStart(
	std::chrono::steady_clock::time_point scheduled, std::chrono::microseconds period)
{
	const auto now = std::chrono::steady_clock::now();
	const auto next = scheduled + period;
	return next + period < now ? now : next;
}

}  // namespace

FakeRobotControlStream::FakeRobotControlStream(std::string robotType, const std::string& streamName)
	: RobotStateStream(std::move(robotType), RobotStreamType::Simulated, streamName)
{
	configurations = offeredConfigurations();
	controlInterfaces["StatusInterface"] = static_cast<StatusInterface*>(this);
	controlInterfaces["JointStreamingControlInterface"] = static_cast<JointStreamingControlInterface*>(this);
	controlInterfaces["CartesianStreamingControlInterface"] = static_cast<CartesianStreamingControlInterface*>(this);
	controlInterfaces["ControllerInterface"] = static_cast<ControllerConfigurationInterface*>(this);
}

FakeRobotControlStream::~FakeRobotControlStream()
{
	shutDown();
}

void FakeRobotControlStream::shutDown()
{
	close();
	std::unique_ptr<Threading::StoppableThread> thread;
	{
		std::lock_guard<std::mutex> lock(m_motionMutex);
		thread = std::move(m_motionThread);
	}
	// Stops a running motion and waits for it; the motion thread takes the mutex
	// when it ends, so the join happens outside of it.
	thread.reset();
	std::lock_guard<std::mutex> lock(m_motionMutex);
	m_motionGenerator.reset();
}

std::unique_ptr<RobotState> FakeRobotControlStream::generateRobotState()
{
	JointState jointState;
	jointState.position.measured = jointPositions();
	const auto now = millisecondsSinceEpochNow();
	return std::make_unique<RobotState>(instance, jointState, std::nullopt, now, now);
}

void FakeRobotControlStream::updateRobotState(RobotState& state)
{
	state.instance = instance;
	{
		std::lock_guard<std::mutex> lock(m_jointMutex);
		state.jointState.position.measured = m_jointPositions;
	}
	const auto now = millisecondsSinceEpochNow();
	state.deviceTimestamp = now;
	state.hostTimestamp = now;
}

bool FakeRobotControlStream::init()
{
	if (!instance)
		initRobotInstance();
	{
		std::lock_guard<std::mutex> lock(m_jointMutex);
		if (m_jointPositions.size() != numberOfJoints())
			m_jointPositions = defaultJointPositions();
	}
	publishRobotState();
	return true;
}

Eigen::VectorXd FakeRobotControlStream::defaultJointPositions() const
{
	const RobotModel& model = *instance->model();
	Eigen::VectorXd positions = model.validJointState(RobotModel::Middle).position.measured;
	const auto mainGroup = model.mainGroup();
	const auto states = mainGroup ? mainGroup->states() : std::nullopt;
	if (!states || states->empty())
		return positions;
	const auto jointValues = states->begin()->second->jointPos();
	const auto joints = mainGroup->segments().joints(true);
	for (size_t i = 0; i < joints.size() && i < static_cast<size_t>(positions.size()); ++i)
	{
		const auto values = jointValues.find(joints[i]->name());
		if (values != jointValues.end() && !values->second.empty())
			positions[static_cast<Eigen::Index>(i)] = values->second.front();
	}
	return positions;
}

void FakeRobotControlStream::publishRobotState()
{
	std::shared_ptr<RobotState> state = reusableState();
	if (state)
		updateRobotState(*state);
	else
		state = generateRobotState();
	publishReusableData(std::move(state));
}

Eigen::VectorXd FakeRobotControlStream::jointPositions() const
{
	std::lock_guard<std::mutex> lock(m_jointMutex);
	return m_jointPositions;
}

void FakeRobotControlStream::setJointPositions(const Eigen::VectorXd& jointPositions)
{
	if (!instance || jointPositions.size() != numberOfJoints())
	{
		Log::log(Log::Error, "", "Wrong number of joints in the position");
		return;
	}
	{
		std::lock_guard<std::mutex> lock(m_jointMutex);
		m_jointPositions = jointPositions;
	}
	if (!isRunning())
		publishRobotState();
}

void FakeRobotControlStream::setCartesianPose(const Eigen::Isometry3d& world_T_effector)
{
	const auto last = lastRobotState();
	if (!last || !instance)
		return;
	const auto solution = instance->inverseKinematics(world_T_effector, last->jointState.position.desiredOrMeasured());
	if (solution)
		setJointPositions(*solution);
}

int FakeRobotControlStream::numberOfJoints() const
{
	return static_cast<int>(instance->model()->numberOfJoints());
}

std::string FakeRobotControlStream::uuid() const
{
	return std::to_string(static_cast<int64_t>(reinterpret_cast<intptr_t>(this)));
}

void FakeRobotControlStream::configure(const Properties* properties)
{
	if (!properties)
		return;
	Configurable::configure(properties);
	if (!instance)
		initRobotInstance();
	RobotStateStream::configure(properties);
	std::vector<double> configured;
	if (properties->param(jointPositionKey, configured))
		setJointPositions(Eigen::Map<const Eigen::VectorXd>(configured.data(), static_cast<Eigen::Index>(configured.size())));
	init();
}

void FakeRobotControlStream::configuration(Properties* properties) const
{
	if (!properties)
		return;
	RobotStateStream::configuration(properties);
	const Eigen::VectorXd joints = jointPositions();
	properties->setParam(jointPositionKey, std::vector<double>(joints.data(), joints.data() + joints.size()));
}

Stream::WorkResult FakeRobotControlStream::doWork()
{
	const auto callStart = Clock::now();
	// A running motion publishes every cycle itself. Publishing here too could put a state read
	// before the motion's last cycle after it, so the stream would end a motion on a stale state.
	if (!isMoving())
		publishRobotState();
	return WorkResult::callAt(callStart + m_publishPeriod);
}

MotionGeneratorBase* FakeRobotControlStream::activeMotionGenerator()
{
	std::lock_guard<std::mutex> lock(m_motionMutex);
	return m_motionGenerator.get();
}

bool FakeRobotControlStream::isMoving() const
{
	std::lock_guard<std::mutex> lock(m_motionMutex);
	return m_motionRunning;
}

bool FakeRobotControlStream::canStartNewMotion() const
{
	return !isMoving();
}

void FakeRobotControlStream::stopMotion()
{
	std::lock_guard<std::mutex> lock(m_motionMutex);
	if (m_motionGenerator)
		m_motionGenerator->requestStop();
}

bool FakeRobotControlStream::acceptsMotion(MotionGeneratorBase* generator)
{
	const auto last = lastRobotState();
	if (!canStartNewMotion() || !last || !generator)
	{
		Log::log(Log::Error, logCategory, "Can't start new motion");
		return false;
	}
	if (!generator->init(*last))
	{
		Log::log(Log::Error, logCategory, "initing the motion failed");
		return false;
	}
	return true;
}

MotionResult FakeRobotControlStream::startMotion(std::unique_ptr<MotionGenerator<Eigen::VectorXd>>&& generator)
{
	std::lock_guard<std::mutex> startLock(m_startMutex);
	if (!acceptsMotion(generator.get()))
		return std::nullopt;
	MotionGenerator<Eigen::VectorXd>* stepped = generator.get();
	return launchMotion(std::move(generator), [this, stepped](const ControlIterationInfo& info) {
		stepped->step(info, m_jointOutput);
		return applyJointStep(m_jointOutput);
	});
}

MotionResult FakeRobotControlStream::startMotion(std::unique_ptr<MotionGenerator<Eigen::Isometry3d>>&& generator)
{
	std::lock_guard<std::mutex> startLock(m_startMutex);
	if (!acceptsMotion(generator.get()))
		return std::nullopt;
	logActiveController();
	MotionGenerator<Eigen::Isometry3d>* stepped = generator.get();
	return launchMotion(std::move(generator), [this, stepped](const ControlIterationInfo& info) {
		stepped->step(info, m_poseOutput);
		return applyCartesianStep(m_poseOutput);
	});
}

void FakeRobotControlStream::logActiveController() const
{
	const ControllerConfiguration active = activeConfiguration;
	Log::log(Log::Info, "", std::string("Using ") + (active.native ? "native" : "custom") + " controller: " + active.name);
	Log::log(Log::Info, "", "Parameters: ");
	Log::log(Log::Info, "", PropertiesIO::saveToString(&active.parameters, 3, ""));
}

MotionResult FakeRobotControlStream::launchMotion(std::unique_ptr<MotionGeneratorBase> generator, MotionStep step)
{
	// Held at once while a motion runs: the state each of the two publishing threads
	// fills, the last published one, the one the motion thread copies, and a few
	// that listeners keep for a moment.
	prepareReusableStates(motionStateReserve, [this] { return generateRobotState(); });
	auto promise = std::make_shared<std::promise<bool>>();
	std::shared_future<bool> future = promise->get_future().share();

	std::unique_ptr<Threading::StoppableThread> finishedThread;
	std::unique_ptr<MotionGeneratorBase> previousGenerator;
	{
		std::lock_guard<std::mutex> lock(m_motionMutex);
		previousGenerator = std::move(m_endedGenerator);
		m_motionGenerator = std::move(generator);
		finishedThread = std::move(m_motionThread);
		m_motionRunning = true;
		m_motionThread = std::make_unique<Threading::StoppableThread>(
			[this, step = std::move(step), promise]() { runMotion(step, *promise); });
	}
	// The previous motion has ended: at most its thread is still returning from
	// setting its promise, so this join is immediate.
	finishedThread.reset();
	return future;
}

void FakeRobotControlStream::runMotion(const MotionStep& step, std::promise<bool>& promise)
{
	bool succeeded = false;
	try
	{
		succeeded = stepMotion(step);
	}
	catch (...)
	{
		// The host thread logs it; the broken promise reports it to the caller.
		endMotion();
		throw;
	}
	endMotion();
	// Last: whoever the future wakes may start the next motion at once.
	promise.set_value(succeeded);
}

void FakeRobotControlStream::endMotion()
{
	std::lock_guard<std::mutex> lock(m_motionMutex);
	m_motionRunning = false;
}

bool FakeRobotControlStream::stepMotion(const MotionStep& step)
{
	// Linux lets a sleep overrun by the thread's timer slack (50 µs by default),
	// which alone would stretch every 1 ms cycle by 5 %.
	prctl(PR_SET_TIMERSLACK, 1UL);
	std::optional<RobotState> startState = lastRobotState();
	Log::log(Log::Info, logCategory, "Starting motion");
	motionStarted.emitSignal();

	m_iterationInfo = ControlIterationInfo();
	m_iterationInfo.robotState = std::move(startState);

	bool succeeded = true;
	auto nextCycle = std::chrono::steady_clock::now();
	while (!Threading::StoppableThread::isStopRequested())
	{
		const auto cycleStart = std::chrono::steady_clock::now();
		const auto period = cyclePeriod(m_motionLoopRate);
		// Copied into the state the record keeps: its storage is reused from cycle to cycle.
		if (const auto current = lastRobotStateShared())
		{
			if (m_iterationInfo.robotState)
				*m_iterationInfo.robotState = *current;
			else
				m_iterationInfo.robotState = *current;
		}
		if (m_iterationInfo.iteration == -1)
		{
			// Time and the cycle grid both start with the first cycle, so no step's time runs ahead of its slot.
			m_iterationInfo.startTime = cycleStart;
			nextCycle = cycleStart;
		}
		else
		{
			const double t =
				std::chrono::duration_cast<std::chrono::nanoseconds>(cycleStart - m_iterationInfo.startTime).count() / 1e9;
			m_iterationInfo.dt = t - m_iterationInfo.timeSinceStart;
			m_iterationInfo.timeSinceStart = t;
		}
		++m_iterationInfo.iteration;

		StepOutcome outcome = StepOutcome::Failed;
		try
		{
			outcome = step(m_iterationInfo);
		}
		catch (const std::exception& e)
		{
			// Some controllers refuse to go on by throwing (a constant-force
			// controller too far from its pose): that ends the motion, not the process.
			Log::log(Log::Error, logCategory, std::string("The motion was ended by an error: ") + e.what());
		}
		if (outcome == StepOutcome::Failed)
		{
			succeeded = false;
			break;
		}
		publishRobotState();
		if (outcome == StepOutcome::Finished)
			break;
		nextCycle = nextCycleStart(nextCycle, period);
		std::this_thread::sleep_until(nextCycle);
	}

	Log::log(Log::Info, logCategory, "Motion finished");
	{
		// The generator stays alive until the next motion starts: a thread that
		// took it from activeMotionGenerator may still be sending it goals.
		std::lock_guard<std::mutex> lock(m_motionMutex);
		m_endedGenerator = std::move(m_motionGenerator);
	}
	motionFinished.emitSignal();
	return succeeded;
}

FakeRobotControlStream::StepOutcome FakeRobotControlStream::applyJointStep(const MotionGeneratorOutput<Eigen::VectorXd>& output)
{
	// A set-point that does not fit the robot would corrupt every later state.
	if (output.value.size() != numberOfJoints())
	{
		Log::log(Log::Error, logCategory,
			"The motion produced " + std::to_string(output.value.size()) + " joint positions for a robot with " +
				std::to_string(numberOfJoints()) + " joints; the motion is ended");
		return StepOutcome::Failed;
	}
	{
		std::lock_guard<std::mutex> lock(m_jointMutex);
		m_jointPositions = output.value;
	}
	return output.finished ? StepOutcome::Finished : StepOutcome::Continue;
}

FakeRobotControlStream::StepOutcome FakeRobotControlStream::applyCartesianStep(
	const MotionGeneratorOutput<Eigen::Isometry3d>& output)
{
	Eigen::Isometry3d target = output.value;
	if (const auto override_ = instance->flange_T_effector_override())
		target = output.value * (override_->inverse() * instance->model()->flange_T_effector());
	// Newton steps from the joints of the previous cycle: the joints follow the path continuously.
	{
		std::lock_guard<std::mutex> lock(m_jointMutex);
		m_cartesianSolution = m_jointPositions;
	}
	if (!instance->inverseKinematicsNear(target, m_cartesianSolution))
	{
		std::lock_guard<std::mutex> lock(m_jointMutex);
		m_jointPositions = m_cartesianSolution;
	}
	else
		Log::log(Log::Error, logCategory, "Inverse kinematics failed during Cartesian streaming control");
	return output.finished ? StepOutcome::Finished : StepOutcome::Continue;
}

bool FakeRobotControlStream::activateCollisionPresetImpl(CollisionDetectionPreset preset)
{
	switch (preset)
	{
		case CollisionDetectionPreset::Off: Log::log(Log::Info, "", "Collision detection is disabled"); return true;
		case CollisionDetectionPreset::Careful: Log::log(Log::Info, "", "Collision detection is set to Careful"); return true;
		case CollisionDetectionPreset::Compliant: Log::log(Log::Info, "", "Collision detection is set to Compliant"); return true;
	}
	Log::log(Log::Error, "", "Unknown collision detection preset");
	return false;
}

Eigen::Isometry3d applyInOtherFrame(const Eigen::Isometry3d& T, const Eigen::Isometry3d& F)
{
	Eigen::Matrix4d R = Eigen::Matrix4d::Identity();
	R.topLeftCorner<3, 3>() = F.linear();
	return Eigen::Isometry3d(R * T.matrix() * R.inverse());
}

}  // namespace Robotics
}  // namespace Kestrova
