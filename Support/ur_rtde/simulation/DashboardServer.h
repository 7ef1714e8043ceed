#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "Support/ur_rtde/simulation/ClientConnection.h"
#include "Support/ur_rtde/simulation/CommandInterpreter.h"
#include "Support/ur_rtde/simulation/ControllerState.h"
#include "Support/ur_rtde/simulation/Listener.h"

namespace ur_rtde {
namespace simulation {

/// The dashboard server: a greeting, then one reply line per command line, with
/// the controller's own texts. Action commands are refused in Local control.
/// The test API may make it answer "is in remote control" with another text,
/// or not answer at all.
///
/// Threads: the simulator's thread; replies are worked out under the state's mutex.
class DashboardServer
{
public:
	DashboardServer(boost::asio::io_context& io, uint16_t port, ControllerState& state, CommandInterpreter& interpreter);

	uint16_t port() const { return m_listener.port(); }
	/// Closes every client connection; the server keeps listening.
	void dropClients();

private:
	struct Client;

	void accept(boost::asio::ip::tcp::socket socket);
	/// The reply to one command line; empty for none (state's mutex held).
	std::optional<std::string> reply(const std::string& line, bool& quit);

	ControllerState& m_state;
	CommandInterpreter& m_interpreter;
	Listener m_listener;
	std::vector<std::shared_ptr<Client>> m_clients;
};

}  // namespace simulation
}  // namespace ur_rtde
