/*
 * Drives a UR arm over RTDE through a receive and a control interface that connect creates. Both
 * are kept under m_interfaceMutex and handed out as shared-pointer copies, so a holder keeps its
 * interface alive while others replace it. condition() derives the status from the connection, the
 * age of the newest data, the safety mode and the runtime state. Each motion sends one
 * asynchronous moveJ or moveL, and a waiter thread polls until the arm is steady, publishing
 * states and failing the motion on a stop or a stall. A generation counter under m_motionMutex
 * lets only the current motion's waiter complete the motion record.
 */
#include "Source/UniversalRobots/URRunner.h"

#include <chrono>
#include <sstream>

#include "Host/Config/Properties.h"
#include "Host/Core/Log.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/UniversalRobots/URPoseConversions.h"
#include "Source/UniversalRobots/URRtdeLogBridge.h"
#include "Support/ur_rtde/RTDEControlInterface.h"
#include "Support/ur_rtde/RTDEReceiveInterface.h"

namespace Kestrova {
namespace Robotics {

namespace {

const char* const logCategory = "URRunner";

// Position control is the one configuration registered by the constructor; the force controller is
// recognised only by name in handleForceModeStart.
const std::string CONTROLLER_NAME_POSITION = "Position Control";
const std::string CONTROLLER_NAME_FORCE = "Force Control";
const std::string PARAM_NAME_FORCE_AXIS = "Axis (Base Frame)";
const std::string PARAM_NAME_FORCE_MAGNITUDE = "Force (N)";

// How often the waiter polls the arm and publishes its state during a motion.
constexpr auto waiterPeriod = std::chrono::milliseconds(100);
/// Periods of the controller's stream without data after which it counts as no
/// longer sending: enough that a late package, or a few the controller skipped
/// under load, is not a stall; few enough that a moving arm is not long unseen.
constexpr double stalledStreamPeriods = 10.0;
// Used when the receive interface reports no positive frequency.
constexpr auto stalledStreamFallback = std::chrono::milliseconds(20);
// The only status values condition() produces; connect and disconnect test against
// statusNotConnected.
constexpr int statusNotConnected = 0;
constexpr int statusReady = 2;
constexpr int statusError = 5;
/// Upload the control program, on the registers kept for external RTDE clients
/// (24 to 47: fieldbus adapters may hold the ones below), and the UR-cap port.
constexpr uint16_t controlFlags =
	ur_rtde::RTDEControlInterface::FLAG_UPLOAD_SCRIPT | ur_rtde::RTDEControlInterface::FLAG_UPPER_RANGE_REGISTERS;
constexpr int urCapPort = 50002;

/// Safety modes in which the arm cannot move: protective, safeguard, system and
/// robot emergency stop, violation, fault, joint-id validation, and every code
/// from 12 on (automatic-mode safeguard stop, three-position-enabling stops and
/// the stops of newer software, or codes this driver does not know).
bool isStopSafetyMode(int32_t mode)
{
	// Examples: 5 and 10 stop, 4 and 11 do not, and 12 or any higher code stops.
	switch (mode)
	{
		case 3:
		case 5:
		case 6:
		case 7:
		case 8:
		case 9:
		case 10: return true;
		default: return mode >= 12;
	}
}

// Strips leading and trailing whitespace: for " Z\n" first is 1 and the last non-space index is 1,
// giving substr(1, 1), "Z".
std::string trimmed(const std::string& text)
{
	const char* const whitespace = " \t\f\v\r\n";
	const size_t first = text.find_first_not_of(whitespace);
	if (first == std::string::npos)
		return "";
	return text.substr(first, text.find_last_not_of(whitespace) - first + 1);
}

}  // namespace

// Holds the RTDE interfaces; read and written only under m_interfaceMutex.
struct URRunner::Impl
{
	std::shared_ptr<ur_rtde::RTDEReceiveInterface> receiveInterface;
	std::shared_ptr<ur_rtde::RTDEControlInterface> controlInterface;
};

// The log bridge is installed before any RTDE object exists; position control is offered as the
// only configuration.
URRunner::URRunner(const URRobotLocation& location, const std::shared_ptr<RobotInstance>& instance, RateLimits limits)
	: RobotRunner(std::make_unique<URRobotLocation>(location), instance, limits)
	, m_impl(std::make_unique<Impl>())
{
	installURRtdeLogBridge();
	configurations.push_back(ControllerConfiguration{CONTROLLER_NAME_POSITION, true, Properties()});
}

URRunner::~URRunner()
{
	// Disconnecting first makes a running waiter see statusNotConnected and end, so the join in
	// endMotionRecord returns.
	disconnect();
	// The waiter ends on its own once the connection is closed; joined here, while
	// the members it uses still exist.
	endMotionRecord();
}

const URRobotLocation* URRunner::urLocation() const
{
	// Null if the stored location is not a URRobotLocation; this class's constructor always stores
	// one.
	return dynamic_cast<const URRobotLocation*>(location.get());
}

std::shared_ptr<ur_rtde::RTDEReceiveInterface> URRunner::receiveInterface() const
{
	// Returns a copy of the pointer, so the caller uses the interface outside the lock.
	std::lock_guard<std::mutex> lock(m_interfaceMutex);
	return m_impl->receiveInterface;
}

std::shared_ptr<ur_rtde::RTDEControlInterface> URRunner::controlInterface() const
{
	std::lock_guard<std::mutex> lock(m_interfaceMutex);
	return m_impl->controlInterface;
}

void URRunner::setStalledStreamLimit(std::chrono::microseconds limit)
{
	// A positive limit overrides the frequency-based one; zero or a negative value restores it.
	m_stalledStreamLimitUs = limit.count();
}

std::string URRunner::address() const
{
	const URRobotLocation* location = urLocation();
	return location ? location->ip.value() : std::string();
}

std::chrono::steady_clock::duration URRunner::stalledStreamLimit(const ur_rtde::RTDEReceiveInterface& receive) const
{
	if (const int64_t chosen = m_stalledStreamLimitUs; chosen > 0)
		return std::chrono::microseconds(chosen);
	// Ten periods of the stream: at 500 Hz that is 20 ms, at 125 Hz 80 ms.
	const double frequency = receive.frequency();
	// Written negated so that a NaN frequency also takes the fallback.
	if (!(frequency > 0.0))
		return stalledStreamFallback;
	return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
		std::chrono::duration<double>(stalledStreamPeriods / frequency));
}

bool URRunner::streamStalled(const ur_rtde::RTDEReceiveInterface& receive) const
{
	// No data received yet, an empty age, counts as stalled.
	const auto age = receive.dataAge();
	const auto limit = stalledStreamLimit(receive);
	const bool stalled = !age || *age > limit;
	// exchange stores the new state and returns the old, so each change is logged once, by
	// whichever thread sees it first, not on every poll.
	if (stalled != m_reportedStall.exchange(stalled))
	{
		const auto milliseconds = [](auto duration) {
			return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
		};
		if (stalled)
			Log::log(Log::Error, logCategory,
				"The UR robot at " + address() + " stopped sending data (" +
					(age ? "the newest is " + milliseconds(*age) + " ms old" : std::string("none received yet")) +
					", more than the " + milliseconds(limit) + " ms allowed); its status is an error until data flows again");
		else
			Log::log(Log::Info, logCategory, "The UR robot at " + address() + " sends data again");
	}
	return stalled;
}

URRunner::Condition URRunner::condition() const
{
	const auto receive = receiveInterface();
	// Both interfaces must exist and the receive side must report connected; the control side's
	// connection is not checked here.
	if (!receive || !controlInterface() || !receive->isConnected())
		return {statusNotConnected, false};
	// Checked before the safety mode and runtime state, which would come from old data; stalled is
	// set so the waiter can tell a stall from other errors.
	if (streamStalled(*receive))
		return {statusError, true};
	const uint32_t runtimeState = receive->getRuntimeState();
	const int32_t safetyMode = receive->getSafetyMode();
	if (isStopSafetyMode(safetyMode) || runtimeState == 6)
		return {statusError, false};
	return {statusReady, false};
}

int URRunner::status() const
{
	return condition().status;
}

bool URRunner::connect()
{
	// Ready and error both count as connected, so no new interfaces are created.
	if (status() != statusNotConnected)
	{
		Log::log(Log::Warning, "", "Runner already connected");
		return true;
	}
	const std::string address = this->address();
	// Reset so that a stall on the new connection is logged again.
	m_reportedStall = false;
	// Each interface is stored as soon as it is built; until both exist condition() reports not
	// connected.
	auto receive = std::make_shared<ur_rtde::RTDEReceiveInterface>(address, std::vector<std::string>{}, false, false);
	{
		std::lock_guard<std::mutex> lock(m_interfaceMutex);
		m_impl->receiveInterface = receive;
	}
	auto control = std::make_shared<ur_rtde::RTDEControlInterface>(address, controlFlags, urCapPort);
	{
		std::lock_guard<std::mutex> lock(m_interfaceMutex);
		m_impl->controlInterface = control;
	}
	Log::log(Log::Info, "", std::string("Connection status: ") + (receive->isConnected() ? "1" : "0"));
	// On failure the stored interfaces stay; the status remains not connected, so the next connect
	// creates new ones.
	if (status() == statusNotConnected)
		return false;
	// Publishing at once gives a state right after connecting.
	publishCurrentState(*receive);
	return true;
}

bool URRunner::disconnect()
{
	if (status() != statusNotConnected)
	{
		if (const auto receive = receiveInterface())
			receive->disconnect();
		if (const auto control = controlInterface())
			control->disconnect();
		// Success means condition() now reports not connected; the interfaces themselves stay
		// stored, which tryRecoverFromError relies on.
		return status() == statusNotConnected;
	}
	Log::log(Log::Warning, "", "Runner already disconnected");
	return true;
}

bool URRunner::isMoving() const
{
	const auto future = currentMotionFuture();
	// A zero wait only polls: a motion whose future is not yet ready is moving; with no record the
	// arm counts as not moving.
	return future && future->wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

bool URRunner::isError() const
{
	return status() == statusError;
}

bool URRunner::canStartNewMotion() const
{
	return status() == statusReady && !isMoving();
}

bool URRunner::tryRecoverFromError()
{
	const auto control = controlInterface();
	if (!control)
	{
		Log::log(Log::Error, logCategory, "Cannot recover the UR robot: it was never connected; start the stream first");
		return false;
	}
	// Only the control interface reconnects; the receive interface is left as it is.
	return control->reconnect();
}

void URRunner::stopMotion()
{
	if (!hasMotionRecord())
		return;
	{
		// From here on the motion's waiter no longer completes it.
		std::lock_guard<std::mutex> lock(m_motionMutex);
		// Bumped before the arm is stopped, so a waiter that now sees the arm steady or stopped
		// finds itself stale and cannot complete the record with its own outcome; this call
		// finishes it as failed.
		++m_motionGeneration;
	}
	if (const auto control = controlInterface())
		stopArm(*control, isCartesianMotion());
	finishMotionRecord(false);
}

void URRunner::stopArm(ur_rtde::RTDEControlInterface& control, bool cartesian)
{
	if (cartesian)
		control.stopL(10.0);
	else
		control.stopJ(2.0);
	// Force mode is ended as well, so the next motion does not start in it.
	control.forceModeStop();
}

bool URRunner::startGravityCompensation()
{
	const auto control = controlInterface();
	return control && control->teachMode();
}

bool URRunner::stopGravityCompensation()
{
	const auto control = controlInterface();
	return control && control->endTeachMode();
}

bool URRunner::publishCurrentState(ur_rtde::RTDEReceiveInterface& receive)
{
	// With no record yet nothing is published and false is returned.
	const auto record = receive.robotState();
	if (!record)
		return false;
	// Converted into the model's base frame using the runner's instance and published as a new
	// shared UR state.
	publishState(std::make_shared<URRobotState>(URRobotStateToURRobotState(*record, instance)));
	return true;
}

bool URRunner::refreshState()
{
	const auto receive = receiveInterface();
	// A stalled stream returns false rather than publishing old data again.
	if (!receive || !receive->isConnected() || streamStalled(*receive))
		return false;
	return publishCurrentState(*receive);
}

void URRunner::replaceMotion()
{
	{
		std::lock_guard<std::mutex> lock(m_motionMutex);
		// Bumped before the join, so the old waiter, if it is still polling, can no longer
		// complete the record.
		++m_motionGeneration;
	}
	// Joins the previous waiter; its future is left broken.
	endMotionRecord();
}

MotionResult URRunner::startMotion(const Eigen::VectorXd& target, RateLimits limits)
{
	if (status() != statusReady)
	{
		Log::log(Log::Error, "", "The URRunner is not ready to start a motion");
		return std::nullopt;
	}
	// Any earlier motion is replaced before the new goal is sent.
	replaceMotion();
	const auto control = controlInterface();
	if (!control || !handleForceModeStart(*control))
		return std::nullopt;
	// One value per joint, in order; the last moveJ argument asks for an asynchronous move, so the
	// call returns and the waiter follows the motion.
	const std::vector<double> q(target.data(), target.data() + target.size());
	if (!control->moveJ(q, limits.rotationalVelocity, limits.rotationalAcceleration, true))
		return std::nullopt;
	return launchWaiter(false);
}

MotionResult URRunner::startMotion(const Eigen::Isometry3d& target, RateLimits limits)
{
	if (Log::isAccepted(Log::Info, ""))
	{
		std::ostringstream text;
		text << "Starting CartesianPTP motion with {" << limits.translationalVelocity << ", " << limits.rotationalVelocity << ", "
			 << limits.translationalAcceleration << ", " << limits.rotationalAcceleration << "}";
		Log::log(Log::Info, "", text.str());
	}
	if (status() != statusReady)
	{
		Log::log(Log::Error, "", "The URRunner is not ready to start a motion");
		return std::nullopt;
	}
	if (!instance)
	{
		Log::log(Log::Error, logCategory, "The URRunner has no robot instance; a Cartesian goal cannot be placed");
		return std::nullopt;
	}
	replaceMotion();
	const auto control = controlInterface();
	if (!control || !handleForceModeStart(*control))
		return std::nullopt;
	// The effector target in world is moved into the model's base frame and multiplied on the
	// right by the override's inverse and then the nominal effector transform. The π rotation
	// turns the result into the controller's base. With no override and an identity nominal, the
	// goal is just the base-frame target turned half a turn about Z.
	const Eigen::Isometry3d override_ = instance->flange_T_effector_override().value_or(Eigen::Isometry3d::Identity());
	const Eigen::Isometry3d nominal = instance->model() ? instance->model()->flange_T_effector() : Eigen::Isometry3d::Identity();
	const Eigen::Isometry3d controllerPose = urControllerBaseRotation() * instance->world_T_base().inverse(Eigen::Isometry) *
		target * override_.inverse(Eigen::Isometry) * nominal;
	const std::vector<double> pose = isom3ToURPose(controllerPose);
	// Limits in millimetres per second (and per second squared) become metres: 250 mm/s is sent as
	// 0.25.
	if (!control->moveL(pose, limits.translationalVelocity / 1000.0, limits.translationalAcceleration / 1000.0, true))
		return std::nullopt;
	return launchWaiter(true);
}

MotionResult URRunner::launchWaiter(bool cartesian)
{
	uint64_t generation = 0;
	{
		std::lock_guard<std::mutex> lock(m_motionMutex);
		// The waiter receives this motion's own generation, so any later stop or replacement makes
		// it stale.
		generation = ++m_motionGeneration;
	}
	// No generator: the controller itself runs the motion.
	std::unique_ptr<MotionGeneratorBase> noGenerator;
	return startMotionRecord(noGenerator, cartesian, [this, generation] { waitForMotionCompletion(generation); });
}

bool URRunner::handleForceModeStart(ur_rtde::RTDEControlInterface& control)
{
	// Works on a copy of the active configuration.
	const ControllerConfiguration active = activeConfiguration;
	if (active.name == CONTROLLER_NAME_POSITION)
	{
		// Position control ends any force mode left from an earlier motion.
		control.forceModeStop();
		return true;
	}
	// Any other controller name starts the motion without touching force mode.
	if (active.name != CONTROLLER_NAME_FORCE)
		return true;

	double force = 0.0;
	if (!active.parameters.param(PARAM_NAME_FORCE_MAGNITUDE, force))
	{
		Log::log(Log::Error, logCategory, "The 'Force Control' controller was not provided the 'Force' parameter");
		return false;
	}
	std::string axisText;
	if (!active.parameters.param(PARAM_NAME_FORCE_AXIS, axisText))
	{
		Log::log(Log::Error, logCategory, "The 'Force Control' controller was not provided the 'Axis' parameter");
		return false;
	}
	const std::string axis = trimmed(axisText);
	if (axis != "X" && axis != "Y" && axis != "Z")
	{
		Log::log(Log::Error, logCategory,
			"The 'Force Control' controller was not provided an unsupported value for the 'Axis' parameter (expected 'X', 'Y', "
			"or 'Z'): '" +
				axis + "'");
		return false;
	}
	// X, Y and Z map to indexes 0, 1 and 2: axis "Z" with force 10 gives selection {0,0,1,0,0,0}
	// and wrench {0,0,-10,0,0,0}.
	const size_t index = static_cast<size_t>(axis[0] - 'X');
	std::vector<int> selection(6, 0);
	std::vector<double> wrench(6, 0.0);
	selection[index] = 1;
	wrench[index] = -force;
	// A motion must not run in position mode when force mode was asked for and
	// did not take effect.
	if (!control.forceMode({0, 0, 0, 0, 0, 0}, selection, wrench, 2, {2, 2, 2, 1, 1, 1}))
	{
		Log::log(Log::Error, logCategory, "The UR robot did not enter force mode; the motion was not started");
		return false;
	}
	return true;
}

void URRunner::waitForMotionCompletion(uint64_t generation)
{
	// Copies taken once keep the interfaces alive for the whole wait, even if another connect
	// replaces the stored ones.
	const auto control = controlInterface();
	const auto receive = receiveInterface();
	// A failure is logged before the future is set: whoever the future wakes
	// finds the reason in the log.
	const auto completeIfCurrent = [&](bool outcome, const std::string& failure) {
		std::lock_guard<std::mutex> lock(m_motionMutex);
		// A stale waiter neither logs nor finishes the record, and its false return keeps it from
		// stopping the arm.
		if (generation != m_motionGeneration)
			return false;
		if (!failure.empty())
			Log::log(Log::Error, logCategory, failure);
		finishMotionRecord(outcome);
		return true;
	};
	// Without both interfaces the motion fails without a message.
	if (!control || !receive)
	{
		completeIfCurrent(false, "");
		return;
	}
	while (!control->isSteady())
	{
		// A lost connection, a stalled stream, a safety stop or an ended control
		// program would keep the arm from ever reporting steady: the motion ends as
		// failed instead.
		const Condition now = condition();
		// A control program that stops running ends the motion as failed even while the status is
		// ready.
		if (now.status != statusReady || !control->isProgramRunning())
		{
			const bool cartesian = isCartesianMotion();
			// Not a stall means a lost connection, a safety stop or an ended program; the motion
			// fails without a stop being sent.
			if (!now.stalled)
			{
				completeIfCurrent(false,
					"The UR robot stopped reporting during a motion (connection lost, a safety stop or the control program "
					"ended); the motion ended unfinished");
				return;
			}
			// Only the waiter of the current motion sends the stop.
			if (!completeIfCurrent(false,
					"The UR robot at " + address() +
						" stopped sending data during the motion; the motion ended unfinished and the arm is told to stop"))
				return;
			// Nobody sees the arm any more: it must not go on moving unwatched.
			stopArm(*control, cartesian);
			return;
		}
		// Publishes the arm's state on each poll, every 100 ms.
		publishCurrentState(*receive);
		// A stop request ends the waiter at once, without completing the record.
		if (!Threading::StoppableThread::sleepFor(waiterPeriod))
			return;
	}
	// Before the future is set: a caller it wakes may start the next motion, in
	// force mode, at once. (A motion that replaced this one joins this thread first.)
	if (isCurrentMotion(generation))
		control->forceModeStop();
	// Succeeds only if this motion is still the current one.
	completeIfCurrent(true, "");
}

bool URRunner::isCurrentMotion(uint64_t generation) const
{
	std::lock_guard<std::mutex> lock(m_motionMutex);
	return generation == m_motionGeneration;
}

}  // namespace Robotics
}  // namespace Kestrova
