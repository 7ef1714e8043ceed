#pragma once

#include <cstdint>
#include <functional>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace ur_rtde {
namespace simulation {

/// A server socket on 127.0.0.1 that hands every accepted client to a handler.
/// Port 0 picks a free port.
///
/// Threads: constructed on any thread before the simulator's thread runs; from
/// then on used on that thread only (port() is read once, at construction).
class Listener
{
public:
	using AcceptHandler = std::function<void(boost::asio::ip::tcp::socket socket)>;

	/// Throws boost::system::system_error when the port cannot be bound.
	Listener(boost::asio::io_context& io, uint16_t port);

	uint16_t port() const { return m_port; }
	/// Accepts clients until close.
	void accept(AcceptHandler onAccepted);
	void close();

private:
	void acceptNext();

	boost::asio::ip::tcp::acceptor m_acceptor;
	uint16_t m_port = 0;
	AcceptHandler m_onAccepted;
};

}  // namespace simulation
}  // namespace ur_rtde
