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

const std::string CONTROLLER_NAME_POSITION = "Position Control";
const std::string CONTROLLER_NAME_FORCE = "Force Control";
const std::string PARAM_NAME_FORCE_AXIS = "Axis (Base Frame)";
const std::string PARAM_NAME_FORCE_MAGNITUDE = "Force (N)";

constexpr auto waiterPeriod = std::chrono::milliseconds(100);
/// Data older than this is not republished as the arm's current state.
constexpr auto staleDataLimit = std::chrono::milliseconds(500);
constexpr int statusNotConnected = 0;
constexpr int statusReady = 2;
constexpr int statusError = 5;
/// ur_rtde's flag that uploads the control program, and its UR-cap port.
constexpr uint16_t uploadScriptFlag = 1;
constexpr int urCapPort = 50002;

/// Safety modes in which the arm cannot move: protective, safeguard, system and
/// robot emergency stop, violation, fault, joint-id validation, and every code
/// from 12 on (automatic-mode safeguard stop, three-position-enabling stops and
/// the stops of newer software, or codes this driver does not know).
bool isStopSafetyMode(int32_t mode)
{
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

std::string trimmed(const std::string& text)
{
	const char* const whitespace = " \t\f\v\r\n";
	const size_t first = text.find_first_not_of(whitespace);
	if (first == std::string::npos)
		return "";
	return text.substr(first, text.find_last_not_of(whitespace) - first + 1);
}

}  // namespace

struct URRunner::Impl
{
	std::shared_ptr<ur_rtde::RTDEReceiveInterface> receiveInterface;
	std::shared_ptr<ur_rtde::RTDEControlInterface> controlInterface;
};

URRunner::URRunner(const URRobotLocation& location, const std::shared_ptr<RobotInstance>& instance, RateLimits limits)
	: RobotRunner(std::make_unique<URRobotLocation>(location), instance, limits)
	, m_impl(std::make_unique<Impl>())
{
	installURRtdeLogBridge();
	configurations.push_back(ControllerConfiguration{CONTROLLER_NAME_POSITION, true, Properties()});
}

URRunner::~URRunner()
{
	disconnect();
	// The waiter ends on its own once the connection is closed; joined here, while
	// the members it uses still exist.
	endMotionRecord();
}

const URRobotLocation* URRunner::urLocation() const
{
	return dynamic_cast<const URRobotLocation*>(location.get());
}

std::shared_ptr<ur_rtde::RTDEReceiveInterface> URRunner::receiveInterface() const
{
	std::lock_guard<std::mutex> lock(m_interfaceMutex);
	return m_impl->receiveInterface;
}

std::shared_ptr<ur_rtde::RTDEControlInterface> URRunner::controlInterface() const
{
	std::lock_guard<std::mutex> lock(m_interfaceMutex);
	return m_impl->controlInterface;
}

int URRunner::status() const
{
	const auto receive = receiveInterface();
	if (!receive || !controlInterface() || !receive->isConnected())
		return statusNotConnected;
	const uint32_t runtimeState = receive->getRuntimeState();
	const int32_t safetyMode = receive->getSafetyMode();
	if (isStopSafetyMode(safetyMode) || runtimeState == 6)
		return statusError;
	return statusReady;
}

bool URRunner::connect()
{
	if (status() != statusNotConnected)
	{
		Log::log(Log::Warning, "", "Runner already connected");
		return true;
	}
	const URRobotLocation* urLocation = this->urLocation();
	const std::string address = urLocation ? urLocation->ip.value() : std::string();
	auto receive = std::make_shared<ur_rtde::RTDEReceiveInterface>(address, std::vector<std::string>{}, false, false);
	{
		std::lock_guard<std::mutex> lock(m_interfaceMutex);
		m_impl->receiveInterface = receive;
	}
	auto control = std::make_shared<ur_rtde::RTDEControlInterface>(address, uploadScriptFlag, urCapPort);
	{
		std::lock_guard<std::mutex> lock(m_interfaceMutex);
		m_impl->controlInterface = control;
	}
	Log::log(Log::Info, "", std::string("Connection status: ") + (receive->isConnected() ? "1" : "0"));
	if (status() == statusNotConnected)
		return false;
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
		return status() == statusNotConnected;
	}
	Log::log(Log::Warning, "", "Runner already disconnected");
	return true;
}

bool URRunner::isMoving() const
{
	const auto future = currentMotionFuture();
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
	return control->reconnect();
}

void URRunner::stopMotion()
{
	if (!hasMotionRecord())
		return;
	{
		// From here on the motion's waiter no longer completes it.
		std::lock_guard<std::mutex> lock(m_motionMutex);
		++m_motionGeneration;
	}
	if (const auto control = controlInterface())
	{
		if (isCartesianMotion())
			control->stopL(10.0);
		else
			control->stopJ(2.0);
		control->forceModeStop();
	}
	finishMotionRecord(false);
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
	const auto record = receive.robotState();
	if (!record)
		return false;
	publishState(std::make_shared<URRobotState>(URRobotStateToURRobotState(*record, instance)));
	return true;
}

bool URRunner::refreshState()
{
	const auto receive = receiveInterface();
	if (!receive || !receive->isConnected())
		return false;
	const auto age = receive->dataAge();
	if (age && *age > staleDataLimit)
		return false;
	return publishCurrentState(*receive);
}

void URRunner::replaceMotion()
{
	{
		std::lock_guard<std::mutex> lock(m_motionMutex);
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
	replaceMotion();
	const auto control = controlInterface();
	if (!control || !handleForceModeStart(*control))
		return std::nullopt;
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
	const Eigen::Isometry3d override_ = instance->flange_T_effector_override().value_or(Eigen::Isometry3d::Identity());
	const Eigen::Isometry3d nominal = instance->model() ? instance->model()->flange_T_effector() : Eigen::Isometry3d::Identity();
	const Eigen::Isometry3d controllerPose = urControllerBaseRotation() * instance->world_T_base().inverse(Eigen::Isometry) *
		target * override_.inverse(Eigen::Isometry) * nominal;
	const std::vector<double> pose = isom3ToURPose(controllerPose);
	if (!control->moveL(pose, limits.translationalVelocity / 1000.0, limits.translationalAcceleration / 1000.0, true))
		return std::nullopt;
	return launchWaiter(true);
}

MotionResult URRunner::launchWaiter(bool cartesian)
{
	uint64_t generation = 0;
	{
		std::lock_guard<std::mutex> lock(m_motionMutex);
		generation = ++m_motionGeneration;
	}
	std::unique_ptr<MotionGeneratorBase> noGenerator;
	return startMotionRecord(noGenerator, cartesian, [this, generation] { waitForMotionCompletion(generation); });
}

bool URRunner::handleForceModeStart(ur_rtde::RTDEControlInterface& control)
{
	const ControllerConfiguration active = activeConfiguration;
	if (active.name == CONTROLLER_NAME_POSITION)
	{
		control.forceModeStop();
		return true;
	}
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
	const auto control = controlInterface();
	const auto receive = receiveInterface();
	const auto completeIfCurrent = [&](bool outcome) {
		std::lock_guard<std::mutex> lock(m_motionMutex);
		if (generation != m_motionGeneration)
			return false;
		finishMotionRecord(outcome);
		return true;
	};
	if (!control || !receive)
	{
		completeIfCurrent(false);
		return;
	}
	while (!control->isSteady())
	{
		// A lost connection, a safety stop or an ended control program would keep
		// the arm from ever reporting steady: the motion ends as failed instead.
		if (status() != statusReady || !control->isProgramRunning())
		{
			if (completeIfCurrent(false))
				Log::log(Log::Error, logCategory,
					"The UR robot stopped reporting during a motion (connection lost, a safety stop or the control program "
					"ended); "
					"the motion ended unfinished");
			return;
		}
		publishCurrentState(*receive);
		if (!Threading::StoppableThread::sleepFor(waiterPeriod))
			return;
	}
	// Before the future is set: a caller it wakes may start the next motion, in
	// force mode, at once. (A motion that replaced this one joins this thread first.)
	if (isCurrentMotion(generation))
		control->forceModeStop();
	completeIfCurrent(true);
}

bool URRunner::isCurrentMotion(uint64_t generation) const
{
	std::lock_guard<std::mutex> lock(m_motionMutex);
	return generation == m_motionGeneration;
}

}  // namespace Robotics
}  // namespace Kestrova
