/*
 * Drives one client socket with chained asynchronous operations. start stores the handlers and
 * issues the first read, and each completed read hands its bytes to the data handler and then
 * issues the next read. send appends to a queue whose front element is the write in flight. end is
 * reached from a failure, an overflow or close; it shuts the socket once and calls the closed
 * handler once. Each callback holds a shared pointer to the connection, which keeps the connection
 * alive until its last pending operation completes.
 */
#include "Support/ur_rtde/simulation/ClientConnection.h"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

namespace ur_rtde {
namespace simulation {

namespace asio = boost::asio;
using boost::system::error_code;

ClientConnection::ClientConnection(asio::ip::tcp::socket socket)
	: m_socket(std::move(socket))
{
	error_code ignored;
	// A failure to set no-delay is ignored, and the connection works without it.
	m_socket.set_option(asio::ip::tcp::no_delay(true), ignored);
}

void ClientConnection::start(DataHandler onData, ClosedHandler onClosed)
{
	m_onData = std::move(onData);
	m_onClosed = std::move(onClosed);
	readNext();
}

void ClientConnection::readNext()
{
	m_socket.async_read_some(asio::buffer(m_buffer), [self = shared_from_this()](const error_code& error, size_t size) {
		if (!self->m_open)
			return;
		if (error)
		{
			self->end("");
			return;
		}
		try
		{
			self->m_onData(self->m_buffer.data(), size);
		}
		catch (const std::exception& exception)
		{
			self->end(exception.what());
			return;
		}
		if (self->m_open)
			self->readNext();
	});
}

void ClientConnection::send(std::vector<uint8_t> bytes)
{
	if (!m_open || m_overflowed)
		return;
	m_queuedBytes += bytes.size();
	// With the limit at 1 MiB (1048576 bytes), a chunk that takes the running total even one byte
	// past it is not queued, and the close is posted.
	if (m_queuedBytes > backlogLimit)
	{
		m_overflowed = true;
		asio::post(m_socket.get_executor(), [self = shared_from_this()] { self->end("the client stopped reading"); });
		return;
	}
	m_writeQueue.push_back(std::move(bytes));
	// Only a queue that was empty had no write pending; in any other case the running write's
	// handler carries the chain on.
	if (m_writeQueue.size() == 1)
		writeNext();
}

void ClientConnection::writeNext()
{
	asio::async_write(m_socket, asio::buffer(m_writeQueue.front()), [self = shared_from_this()](const error_code& error, size_t) {
		if (error || !self->m_open)
		{
			self->m_writeQueue.clear();
			self->end("");
			return;
		}
		// The count goes down only after the write has finished, so queuedBytes includes the chunk
		// still in flight.
		self->m_queuedBytes -= self->m_writeQueue.front().size();
		self->m_writeQueue.pop_front();
		if (!self->m_writeQueue.empty())
			self->writeNext();
	});
}

void ClientConnection::end(const std::string& reason)
{
	if (!m_open)
		return;
	m_open = false;
	error_code ignored;
	m_socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
	m_socket.close(ignored);
	// The write queue is left to the pending write's handler, which sees the
	// connection closed: its front element may still be in flight.
	if (m_onClosed)
	{
		const ClosedHandler onClosed = std::move(m_onClosed);
		m_onClosed = nullptr;
		onClosed(reason);
	}
}

}  // namespace simulation
}  // namespace ur_rtde
