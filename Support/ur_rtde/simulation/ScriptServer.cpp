/*
 * Accepts each connection into a Client that pairs the connection with its own ScriptAssembler, so
 * partial lines and blocks from different clients never mix. Received bytes go through that
 * assembler. Finished programs reach the interpreter and leftover statements reach the log, each
 * under the state's mutex. m_clients owns the Clients, and each client's close handler removes its
 * entry.
 */
#include "Support/ur_rtde/simulation/ScriptServer.h"

#include <algorithm>

#include "Support/ur_rtde/simulation/ClientConnection.h"
#include "Support/ur_rtde/simulation/ScriptAssembler.h"

namespace ur_rtde {
namespace simulation {

struct ScriptServer::Client
{
	explicit Client(boost::asio::ip::tcp::socket socket)
		: connection(std::make_shared<ClientConnection>(std::move(socket)))
	{}

	std::shared_ptr<ClientConnection> connection;
	ScriptAssembler assembler;
};

ScriptServer::ScriptServer(boost::asio::io_context& io, uint16_t port, ControllerState& state, CommandInterpreter& interpreter)
	: m_state(state)
	, m_interpreter(interpreter)
	, m_listener(io, port)
{
	m_listener.accept([this](boost::asio::ip::tcp::socket socket) { accept(std::move(socket)); });
}

void ScriptServer::accept(boost::asio::ip::tcp::socket socket)
{
	auto client = std::make_shared<Client>(std::move(socket));
	m_clients.push_back(client);
	// The close handler keeps only this address to find its entry and never dereferences it. The
	// data handler holds a weak_ptr, so neither handler keeps the Client alive on its own.
	const Client* raw = client.get();
	client->connection->start(
		[this, weak = std::weak_ptr<Client>(client)](const uint8_t* data, size_t size) {
			const auto self = weak.lock();
			// Data arriving after the Client has left m_clients is dropped.
			if (!self)
				return;
			self->assembler.append(
				reinterpret_cast<const char*>(data), size,
				[this](const std::string& program) {
					std::lock_guard<std::mutex> lock(m_state.mutex);
					m_interpreter.onProgram(program);
				},
				[this](const std::string& statement) {
					std::lock_guard<std::mutex> lock(m_state.mutex);
					m_state.log.add("runtime error: statement not supported by the simulator: " + statement);
				});
		},
		[this, raw](const std::string& reason) {
			// An empty reason closes without a log entry.
			if (!reason.empty())
			{
				std::lock_guard<std::mutex> lock(m_state.mutex);
				m_state.log.add("closing a script client: " + reason);
			}
			m_clients.erase(std::remove_if(m_clients.begin(), m_clients.end(), [raw](const auto& c) { return c.get() == raw; }),
				m_clients.end());
		});
}

void ScriptServer::streamToClients()
{
	// A small primary-interface package (length, type 16 "robot state", no
	// sub-packages), as the controller streams to script clients.
	const auto clients = m_clients;
	for (const auto& client : clients)
		client->connection->send({0, 0, 0, 5, 16});
}

size_t ScriptServer::bufferedBytes() const
{
	size_t total = 0;
	for (const auto& client : m_clients)
		total += client->assembler.bufferedBytes();
	return total;
}

void ScriptServer::dropClients()
{
	// Loops over a copy, so m_clients may change during the loop without invalidating it.
	const auto clients = m_clients;
	for (const auto& client : clients)
		client->connection->close();
}

}  // namespace simulation
}  // namespace ur_rtde
