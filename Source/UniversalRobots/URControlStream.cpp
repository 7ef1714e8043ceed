/*
 * Runs the UR control stream's life cycle over a URRunner. The constructor builds the robot
 * instance from the UR type's model and creates the runner. Open registers the runner under four
 * interface names, and start connects it and publishes its last state. doWork then polls a fresh
 * state every 100 ms and logs a lost connection once per start; stop disconnects. Close erases the
 * interface entries, which hold raw pointers into the runner, before destroying it.
 */
#include "Source/UniversalRobots/URControlStream.h"

#include "Host/Core/Log.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/UniversalRobots/URRobotModels.h"
#include "Source/UniversalRobots/URRunner.h"

namespace Kestrova {
namespace Robotics {

namespace {

// Category for this file's error messages; the informational messages here use the empty category.
const char* const logCategory = "URControlStream";
// The four keys openImpl fills and removeRunnerInterfaces erases; both must name the same keys, or
// an entry pointing into a destroyed runner stays in the map.
const char* const interfaceNames[] = {
	"StatusInterface", "ControllerInterface", "CartesianPTPControlInterface", "JointPTPControlInterface"};

}  // namespace

// The stream's robot type is the location's urType value.
URControlStream::URControlStream(const URRobotLocation& location, const std::string& streamName)
	: RobotStateStream(location.urType.value(), RobotStreamType::Control, streamName)
{
	Log::log(Log::Info, "", "Starting control stream for robot: " + location.urType.value());
	// An unknown type gives no model, so init is skipped; the runner is still created, and
	// openImpl refuses to open while no instance is set.
	if (const auto model = urRobotModelForType(location.urType.value()))
		init(std::make_shared<RobotInstance>(model));
	// The runner gets default rate limits and keeps its own copy of the location.
	m_runner = std::make_unique<URRunner>(location, instance, RateLimits{});
}

URControlStream::~URControlStream()
{
	// close erases the interface entries that point into the runner before the runner is
	// destroyed.
	close();
	m_runner.reset();
}

std::string URControlStream::uuid() const
{
	// The object's address as a decimal number: distinct among live streams, but not stable across
	// runs.
	return std::to_string(reinterpret_cast<int64_t>(this));
}

std::string URControlStream::address() const
{
	// After close the runner is gone, and the address is then an empty string.
	const URRobotLocation* location = m_runner ? m_runner->urLocation() : nullptr;
	return location ? location->ip.value() : std::string();
}

bool URControlStream::openImpl()
{
	// The runner is null after closeImpl, so a closed stream cannot be opened again.
	if (!m_runner)
	{
		Log::log(Log::Error, logCategory, "Runner not existing, can't open stream");
		return false;
	}
	if (!instance)
	{
		Log::log(Log::Error, logCategory,
			"Unknown UR robot type '" + robotType() +
				"'; expected Universal Robots UR5, UR5e, UR10 or UR10e. Create the stream again with one of these types");
		return false;
	}
	URRunner& runner = *m_runner;
	// Each cast selects the matching base of the runner, whose address can differ from the
	// runner's own under multiple inheritance.
	controlInterfaces["StatusInterface"] = static_cast<StatusInterface*>(&runner);
	controlInterfaces["ControllerInterface"] = static_cast<ControllerConfigurationInterface*>(&runner);
	controlInterfaces["CartesianPTPControlInterface"] = static_cast<CartesianPTPControlInterface*>(&runner);
	controlInterfaces["JointPTPControlInterface"] = static_cast<JointPTPControlInterface*>(&runner);
	return true;
}

bool URControlStream::startImpl()
{
	// A nonzero status means connected, ready or in error, so a second start does not reconnect.
	if (m_runner->status() != 0)
	{
		Log::log(Log::Info, "", "Connection to the robot already open");
		return true;
	}
	Log::log(Log::Info, "", "Connecting to the UR robot at the IP address " + address());
	if (!m_runner->connect())
	{
		Log::log(Log::Error, "", "Couldn't connect to the UR robot at the IP address " + address());
		return false;
	}
	// Re-arms the once-per-start message about a lost connection.
	m_reportedLoss = false;
	// Publishing at once gives subscribers a state before the first doWork.
	if (const auto state = m_runner->lastState())
		publishNewData(state);
	return true;
}

Stream::WorkResult URControlStream::doWork()
{
	const auto start = Clock::now();
	// A fresh state each time, not only the runner's last one: between motions the
	// arm may be moved by the pendant or in teach mode, and goals computed from a
	// stale pose would send it elsewhere.
	if (m_runner->refreshState())
	{
		if (const auto state = m_runner->lastState())
			publishNewData(std::make_shared<const RobotState>(*state));
	}
	else if (m_runner->status() == 0 && !m_reportedLoss)
	{
		Log::log(Log::Error, "",
			"Lost the connection to the UR robot at the IP address " + address() + "; stop and start the stream to reconnect");
		m_reportedLoss = true;
	}
	// Measured from this call's start, so the time spent refreshing does not lengthen the 100 ms
	// period.
	return WorkResult::callAt(start + std::chrono::milliseconds(100));
}

bool URControlStream::stopImpl()
{
	// True when the runner reports not connected afterwards, including when it was already
	// disconnected.
	return m_runner->disconnect();
}

void URControlStream::removeRunnerInterfaces()
{
	// Erases by key, ignoring absent keys; only the four runner entries go and any others stay.
	for (const char* name : interfaceNames)
		controlInterfaces.erase(name);
}

bool URControlStream::closeImpl()
{
	// The entries point into the runner: none may outlive it.
	removeRunnerInterfaces();
	// From here runner() returns null and openImpl fails.
	m_runner.reset();
	return true;
}

}  // namespace Robotics
}  // namespace Kestrova
