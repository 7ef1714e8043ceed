#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "Support/ur_rtde/simulation/CommandInterpreter.h"
#include "Support/ur_rtde/simulation/ControllerState.h"
#include "Support/ur_rtde/simulation/Listener.h"

namespace ur_rtde {
namespace simulation {

/// The RTDE server: protocol versions 1 and 2, the controller version, output
/// recipes (NOT_FOUND for unknown names), input recipes (IN_USE for an input
/// that another live client holds, or that an enabled fieldbus holds: the
/// registers 0 to 23), start and pause, and the data stream at the requested
/// rate, one package per tick or fewer. Input data packages write the
/// registers. Faults for tests: raw bytes and text messages sent to clients.
///
/// Threads: the simulator's thread; the registers and the state the stream
/// encodes are used under the state's mutex.
class RtdeServer
{
public:
	RtdeServer(boost::asio::io_context& io, uint16_t port, ControllerState& state, const CommandInterpreter& interpreter);
	~RtdeServer();

	uint16_t port() const { return m_listener.port(); }
	/// Sends the data package of tick number tick to every started client whose
	/// rate asks for it (state's mutex held).
	void stream(uint64_t tick);
	/// Sends the bytes repeat times to every started client, as fast as each
	/// reads them (never more than a quarter of a client's backlog limit
	/// queued), and calls done once every copy is queued.
	void inject(std::vector<uint8_t> bytes, size_t repeat, std::function<void()> done);
	void sendTextMessage(const std::string& text, uint8_t level);
	/// Closes every client connection; the server keeps listening.
	void dropClients();
	int clientCount() const { return static_cast<int>(m_sessions.size()); }

private:
	struct Session;
	struct Injection;

	void accept(boost::asio::ip::tcp::socket socket);
	void onPackage(Session& session, uint8_t type, const std::vector<uint8_t>& payload);
	void setupOutputs(Session& session, const std::vector<uint8_t>& payload);
	void setupInputs(Session& session, const std::vector<uint8_t>& payload);
	void onInputData(Session& session, const std::vector<uint8_t>& payload);
	/// Why the input cannot be given to the session; empty when it can (state's
	/// mutex held).
	const char* inputRefusal(const Session& session, const std::string& name) const;
	void sendPackage(Session& session, uint8_t type, const std::vector<uint8_t>& payload);
	void sendTextMessage(Session& session, const std::string& text, uint8_t level);
	void pump(const std::shared_ptr<Injection>& injection);

	ControllerState& m_state;
	const CommandInterpreter& m_interpreter;
	boost::asio::io_context& m_io;
	Listener m_listener;
	std::vector<std::shared_ptr<Session>> m_sessions;
	/// The client that set up each input (for IN_USE).
	std::map<std::string, std::weak_ptr<Session>> m_inputOwners;
};

}  // namespace simulation
}  // namespace ur_rtde
