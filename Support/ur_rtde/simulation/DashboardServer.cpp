/*
 * Serves the dashboard's line protocol. Each accepted client gets a greeting, and a LineBuffer
 * cuts its bytes into lines. Each line is answered by reply under the state's mutex, and the
 * answer is sent after the lock is released. Clients live in m_clients as shared pointers: the
 * read handler holds only a weak pointer, and the close handler removes the entry by its address.
 * dropClients only closes connections; the close handlers then shrink the list.
 */
#include "Support/ur_rtde/simulation/DashboardServer.h"

#include <algorithm>
#include <map>

#include "Support/ur_rtde/simulation/LineBuffer.h"

namespace ur_rtde {
namespace simulation {

namespace {

// The longest command line held; a longer one makes LineBuffer drop its text and throw
// std::length_error.
constexpr size_t longestCommand = 4096;

}  // namespace

// One dashboard client: its connection and the unfinished line carried from one read to the next.
struct DashboardServer::Client
{
	explicit Client(boost::asio::ip::tcp::socket socket)
		: connection(std::make_shared<ClientConnection>(std::move(socket)))
	{}

	std::shared_ptr<ClientConnection> connection;
	LineBuffer lines{longestCommand};
};

DashboardServer::DashboardServer(
	boost::asio::io_context& io, uint16_t port, ControllerState& state, CommandInterpreter& interpreter)
	: m_state(state)
	, m_interpreter(interpreter)
	, m_listener(io, port)
{
	m_listener.accept([this](boost::asio::ip::tcp::socket socket) { accept(std::move(socket)); });
}

void DashboardServer::accept(boost::asio::ip::tcp::socket socket)
{
	auto client = std::make_shared<Client>(std::move(socket));
	m_clients.push_back(client);
	// Only the address goes into the close handler, so that handler does not own the Client; it
	// serves to find the entry to erase.
	const Client* raw = client.get();
	client->connection->sendText("Connected: Universal Robots Dashboard Server\n");
	client->connection->start(
		[this, weak = std::weak_ptr<Client>(client)](const uint8_t* data, size_t size) {
			// Held for the whole read: a "quit" ends the client while its lines are cut.
			const auto self = weak.lock();
			if (!self)
				return;
			// Lines are answered in order. The handler's result tells LineBuffer whether to go on,
			// so once "quit" has closed the connection, the lines after it in the same read are
			// dropped.
			self->lines.append(reinterpret_cast<const char*>(data), size, [&](const std::string& line) {
				bool quit = false;
				std::optional<std::string> answer;
				{
					std::lock_guard<std::mutex> lock(m_state.mutex);
					// reply may change the modes, end the program and halt the arm, so it runs
					// only with the mutex held; the sending that follows happens outside it.
					answer = reply(line, quit);
				}
				if (answer)
					self->connection->sendText(*answer + "\n");
				if (quit)
					self->connection->close();
				return self->connection->isOpen();
			});
		},
		[this, raw](const std::string& reason) {
			// Only a non-empty reason is logged; either way the client is taken out of m_clients.
			if (!reason.empty())
			{
				std::lock_guard<std::mutex> lock(m_state.mutex);
				m_state.log.add("closing a dashboard client: " + reason);
			}
			m_clients.erase(std::remove_if(m_clients.begin(), m_clients.end(), [raw](const auto& c) { return c.get() == raw; }),
				m_clients.end());
		});
}

void DashboardServer::dropClients()
{
	// A copy is walked because each close handler erases its client from m_clients.
	const auto clients = m_clients;
	for (const auto& client : clients)
		client->connection->close();
}

std::optional<std::string> DashboardServer::reply(const std::string& line, bool& quit)
{
	// With dashboardAnswers cleared, no line gets an answer, "quit" included, and quit stays
	// false, so the connection also stays open.
	if (!m_state.dashboardAnswers)
		return std::nullopt;
	// Only these four commands depend on remote control; queries and "quit" are answered in Local
	// control as well.
	const bool action = line == "power on" || line == "power off" || line == "brake release" || line == "unlock protective stop";
	if (action && !m_state.remoteControl)
		return "Command is not allowed due to safety reasons, please switch robot to Remote Control mode and reconnect to "
			   "port 29999";
	if (line == "power on")
	{
		m_state.robotMode = 5;
		return "Powering on";
	}
	if (line == "power off")
	{
		m_state.robotMode = 3;
		// Besides setting POWER_OFF, powering off ends the control program and halts the arm.
		m_interpreter.endProgram();
		m_state.arm.halt();
		return "Powering off";
	}
	if (line == "brake release")
	{
		m_state.robotMode = 7;
		return "Brake releasing";
	}
	if (line == "unlock protective stop")
	{
		// Only a protective stop goes back to normal; any other safety mode is kept, yet the same
		// text is answered.
		if (m_state.safetyMode == 3)
			m_state.safetyMode = 1;
		return "Protective stop releasing";
	}
	if (line == "close safety popup")
		return "closing safety popup";
	if (line == "robotmode")
	{
		static const std::map<int32_t, std::string> names = {{-1, "NO_CONTROLLER"}, {0, "DISCONNECTED"}, {1, "CONFIRM_SAFETY"},
			{2, "BOOTING"}, {3, "POWER_OFF"}, {4, "POWER_ON"}, {5, "IDLE"}, {6, "BACKDRIVE"}, {7, "RUNNING"}};
		const auto found = names.find(m_state.robotMode);
		// A mode missing from the table is answered as its number; robotMode 9, for example, gives
		// "Robotmode: 9".
		return "Robotmode: " + (found != names.end() ? found->second : std::to_string(m_state.robotMode));
	}
	if (line == "safetymode" || line == "safetystatus")
	{
		static const std::map<int32_t, std::string> names = {{1, "NORMAL"}, {2, "REDUCED"}, {3, "PROTECTIVE_STOP"},
			{4, "RECOVERY"}, {5, "SAFEGUARD_STOP"}, {6, "SYSTEM_EMERGENCY_STOP"}, {7, "ROBOT_EMERGENCY_STOP"}, {8, "VIOLATION"},
			{9, "FAULT"}, {10, "VALIDATE_JOINT_ID"}, {11, "UNDEFINED_SAFETY_MODE"}, {12, "AUTOMATIC_MODE_SAFEGUARD_STOP"},
			{13, "SYSTEM_THREE_POSITION_ENABLING_STOP"}};
		const auto found = names.find(m_state.safetyMode);
		return std::string(line == "safetymode" ? "Safetymode: " : "Safetystatus: ") +
			(found != names.end() ? found->second : std::to_string(m_state.safetyMode));
	}
	if (line == "running")
		return std::string("Program running: ") + (m_interpreter.programRunning() ? "true" : "false");
	if (line == "programState")
		return m_interpreter.programRunning() ? "PLAYING <socket program>" : "STOPPED <none>";
	if (line == "is in remote control")
		return m_state.remoteControlReply ? *m_state.remoteControlReply : m_state.remoteControl ? "true" : "false";
	if (line == "quit")
	{
		quit = true;
		return "Disconnected";
	}
	// Any other line, an empty one included, is quoted back inside the reply.
	return "could not understand: '" + line + "'";
}

}  // namespace simulation
}  // namespace ur_rtde
