#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Support/ur_rtde/ControllerPorts.h"
#include "Support/ur_rtde/RobotState.h"
#include "Support/ur_rtde/RtdeConnection.h"

namespace ur_rtde {

/// Receives a UR controller's state over RTDE. The constructor connects, sets up
/// the output recipe at the controller's highest rate (500 Hz on e-Series, 125 Hz
/// before) and starts the connection's receive thread, which keeps robotState()
/// current until the interface is disconnected or destroyed.
///
/// Threads: every member may be called from any thread. m_mutex guards the
/// connection pointer, which reconnect and disconnect replace or close; readers
/// take a reference under it and read the connection outside it.
class RTDEReceiveInterface
{
public:
	struct Options
	{
		/// Ports to use; by default those registered for the host (controllerPorts).
		std::optional<ControllerPorts> ports;
		RtdeConnection::Timeouts timeouts;
		/// Output rate in Hz; 0 for the controller's highest.
		double frequency = 0.0;
		/// How long the constructor waits for the first data package. No package
		/// in this time is not an error: robotState() stays null until one comes.
		std::chrono::milliseconds firstPackageTimeout{1000};
	};

	/// variables: the output recipe; empty for defaultOutputVariables().
	/// use_upper_range_registers is accepted for callers that pass it; the
	/// receive interface reads only the registers its recipe names. Throws
	/// std::runtime_error (ProtocolError for a refused recipe) with a message
	/// naming the controller and what to check.
	explicit RTDEReceiveInterface(std::string hostname, std::vector<std::string> variables = {}, bool verbose = false,
		bool use_upper_range_registers = false);
	RTDEReceiveInterface(
		std::string hostname, std::vector<std::string> variables, bool verbose, bool use_upper_range_registers, Options options);
	RTDEReceiveInterface(const RTDEReceiveInterface&) = delete;
	RTDEReceiveInterface& operator=(const RTDEReceiveInterface&) = delete;
	~RTDEReceiveInterface();

	/// True while the connection is open; false after disconnect or when the
	/// controller closed it or broke the protocol.
	bool isConnected() const;
	/// Pauses the stream and closes the connection; robotState() keeps the last values.
	void disconnect();
	/// A new connection with the same recipe; false (logged) when it fails.
	bool reconnect();

	/// The live state record; null until the first data package arrived.
	std::shared_ptr<RobotState> robotState() const;
	/// Time since the newest data package was read; empty before the first.
	std::optional<std::chrono::steady_clock::duration> dataAge() const;
	/// The output rate of the connection (Hz); 0 when not connected.
	double frequency() const;

	double getTimestamp() const;
	std::vector<double> getActualQ() const;
	std::vector<double> getActualTCPPose() const;
	int32_t getRobotMode() const;
	int32_t getSafetyMode() const;
	uint32_t getRuntimeState() const;
	uint32_t getRobotStatus() const;

	const std::string& hostname() const { return m_hostname; }
	const std::vector<std::string>& variables() const { return m_variables; }
	ControllerVersion controllerVersion() const;

private:
	std::shared_ptr<RtdeConnection> connectNew() const;
	std::shared_ptr<RtdeConnection> connection() const;

	std::string m_hostname;
	std::vector<std::string> m_variables;
	bool m_verbose;
	Options m_options;
	mutable std::mutex m_mutex;
	std::shared_ptr<RtdeConnection> m_connection;
	/// The record survives reconnects: the last values stay readable.
	std::shared_ptr<RobotState> m_lastState;
};

}  // namespace ur_rtde
