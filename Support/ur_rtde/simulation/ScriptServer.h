#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "Support/ur_rtde/simulation/CommandInterpreter.h"
#include "Support/ur_rtde/simulation/ControllerState.h"
#include "Support/ur_rtde/simulation/Listener.h"

namespace ur_rtde {
namespace simulation {

/// The script port (the secondary client interface): takes programs and single
/// statements (ScriptAssembler), hands complete programs to the command
/// interpreter and logs every statement it does not run. Like the controller it
/// streams a small package to its clients every 100 ms, which they must read.
///
/// Threads: the simulator's thread; the interpreter and the log are used under
/// the state's mutex.
class ScriptServer
{
public:
	ScriptServer(boost::asio::io_context& io, uint16_t port, ControllerState& state, CommandInterpreter& interpreter);

	uint16_t port() const { return m_listener.port(); }
	/// Sends the periodic package to every client.
	void streamToClients();
	/// Text held for unfinished lines and programs, over all clients.
	size_t bufferedBytes() const;
	/// Closes every client connection; the server keeps listening.
	void dropClients();

private:
	struct Client;

	void accept(boost::asio::ip::tcp::socket socket);

	ControllerState& m_state;
	CommandInterpreter& m_interpreter;
	Listener m_listener;
	std::vector<std::shared_ptr<Client>> m_clients;
};

}  // namespace simulation
}  // namespace ur_rtde
