/*
 * Implements the receive interface: both constructors end in connectNew, which connects, sets up
 * the output recipe at the chosen rate, starts streaming and waits up to firstPackageTimeout for
 * any package. Readers fetch the connection pointer or state record under m_mutex and use it
 * outside the lock. Before closing, disconnect saves the live record in m_lastState, so
 * robotState() can fall back on it once the connection offers none. Each getter returns zero or an
 * empty vector while no record exists.
 */
#include "Support/ur_rtde/RTDEReceiveInterface.h"

#include "Support/ur_rtde/Logging.h"

namespace ur_rtde {

RTDEReceiveInterface::RTDEReceiveInterface(
	std::string hostname, std::vector<std::string> variables, bool verbose, bool use_upper_range_registers)
	: RTDEReceiveInterface(std::move(hostname), std::move(variables), verbose, use_upper_range_registers, Options{})
{}

// The unnamed bool is use_upper_range_registers and is ignored here. An empty variables list is
// replaced by defaultOutputVariables() before connecting.
RTDEReceiveInterface::RTDEReceiveInterface(
	std::string hostname, std::vector<std::string> variables, bool verbose, bool, Options options)
	: m_hostname(std::move(hostname))
	, m_variables(variables.empty() ? defaultOutputVariables() : std::move(variables))
	, m_verbose(verbose)
	, m_options(std::move(options))
{
	// Any exception from connectNew leaves the constructor, so an object only exists once its
	// connection has been started.
	m_connection = connectNew();
}

RTDEReceiveInterface::~RTDEReceiveInterface()
{
	disconnect();
}

std::shared_ptr<RtdeConnection> RTDEReceiveInterface::connectNew() const
{
	// Ports given in Options take precedence over those registered for the host.
	const ControllerPorts ports = m_options.ports ? *m_options.ports : controllerPorts(m_hostname);
	auto connection = std::make_shared<RtdeConnection>(m_hostname, ports.rtde, m_options.timeouts);
	connection->connect();
	// Any rate of zero or below takes the controller's highest; e.g. the default 0.0 uses
	// maximumFrequency().
	const double frequency = m_options.frequency > 0.0 ? m_options.frequency : connection->maximumFrequency();
	connection->setupOutputs(m_variables, frequency);
	connection->start();
	if (m_verbose)
	{
		const ControllerVersion& version = connection->controllerVersion();
		logMessage(LogLevel::Info,
			"RTDE receive interface connected to " + connection->peer() + " (controller " + std::to_string(version.major) + "." +
				std::to_string(version.minor) + "." + std::to_string(version.bugfix) + "), " +
				std::to_string(m_variables.size()) + " variables at " + std::to_string(frequency) + " Hz");
	}
	// The predicate accepts every state, so this only waits until the first package arrives or the
	// timeout ends.
	connection->waitFor([](const RobotState&) { return true; }, m_options.firstPackageTimeout);
	return connection;
}

std::shared_ptr<RtdeConnection> RTDEReceiveInterface::connection() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_connection;
}

bool RTDEReceiveInterface::isConnected() const
{
	const auto current = connection();
	return current && current->isConnected();
}

void RTDEReceiveInterface::disconnect()
{
	std::shared_ptr<RtdeConnection> current;
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		current = m_connection;
		// The live record is saved while the lock is held, so a robotState() call never sees the
		// pointer change halfway.
		if (current && current->state())
			m_lastState = current->state();
	}
	// Closing happens outside the lock, so concurrent readers are not held up while the connection
	// shuts down.
	if (current)
		current->close();
}

bool RTDEReceiveInterface::reconnect()
{
	// The old connection stays in m_connection until a new one replaces it; if connectNew throws,
	// the closed one remains and isConnected() stays false.
	disconnect();
	try
	{
		auto fresh = connectNew();
		std::lock_guard<std::mutex> lock(m_mutex);
		m_connection = std::move(fresh);
		return true;
	}
	catch (const std::exception& error)
	{
		logMessage(LogLevel::Error, std::string("RTDE receive interface could not reconnect: ") + error.what());
		return false;
	}
}

std::shared_ptr<RobotState> RTDEReceiveInterface::robotState() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	// The live record wins; otherwise the record saved by disconnect, or null before any package
	// was seen.
	if (m_connection && m_connection->state())
		return m_connection->state();
	return m_lastState;
}

std::optional<std::chrono::steady_clock::duration> RTDEReceiveInterface::dataAge() const
{
	const auto state = robotState();
	if (!state)
		return std::nullopt;
	// Measured from the local receive time, not the controller's timestamp; e.g. a package read 3
	// ms ago gives about 3 ms.
	return std::chrono::steady_clock::now() - state->receiveTime();
}

double RTDEReceiveInterface::frequency() const
{
	const auto current = connection();
	return current ? current->frequency() : 0.0;
}

double RTDEReceiveInterface::getTimestamp() const
{
	const auto state = robotState();
	return state ? state->getTimestamp() : 0.0;
}

std::vector<double> RTDEReceiveInterface::getActualQ() const
{
	const auto state = robotState();
	// Also empty when a record exists but actual_q is not in the recipe, because RobotState checks
	// its presence bit.
	return state ? state->getActual_q() : std::vector<double>{};
}

std::vector<double> RTDEReceiveInterface::getActualTCPPose() const
{
	const auto state = robotState();
	return state ? state->getActual_TCP_pose() : std::vector<double>{};
}

int32_t RTDEReceiveInterface::getRobotMode() const
{
	const auto state = robotState();
	return state ? state->getRobot_mode() : 0;
}

int32_t RTDEReceiveInterface::getSafetyMode() const
{
	const auto state = robotState();
	return state ? state->getSafety_mode() : 0;
}

uint32_t RTDEReceiveInterface::getRuntimeState() const
{
	const auto state = robotState();
	return state ? state->getRuntime_state() : 0;
}

uint32_t RTDEReceiveInterface::getRobotStatus() const
{
	const auto state = robotState();
	return state ? state->getRobot_status() : 0;
}

ControllerVersion RTDEReceiveInterface::controllerVersion() const
{
	const auto current = connection();
	return current ? current->controllerVersion() : ControllerVersion{};
}

}  // namespace ur_rtde
