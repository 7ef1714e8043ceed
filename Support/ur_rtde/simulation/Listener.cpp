#include "Support/ur_rtde/simulation/Listener.h"

namespace ur_rtde {
namespace simulation {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

Listener::Listener(asio::io_context& io, uint16_t port)
	: m_acceptor(io)
{
	const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
	m_acceptor.open(endpoint.protocol());
	m_acceptor.set_option(tcp::acceptor::reuse_address(true));
	m_acceptor.bind(endpoint);
	m_acceptor.listen();
	// Read back from the bound socket, so that port 0 reports the port the system chose.
	m_port = m_acceptor.local_endpoint().port();
}

void Listener::accept(AcceptHandler onAccepted)
{
	m_onAccepted = std::move(onAccepted);
	acceptNext();
}

void Listener::acceptNext()
{
	m_acceptor.async_accept([this](const error_code& error, tcp::socket socket) {
		// Any accept error ends the chain, including the one a close causes, and no further accept
		// is posted.
		if (error)
			return;
		m_onAccepted(std::move(socket));
		acceptNext();
	});
}

void Listener::close()
{
	error_code ignored;
	m_acceptor.close(ignored);
}

}  // namespace simulation
}  // namespace ur_rtde
