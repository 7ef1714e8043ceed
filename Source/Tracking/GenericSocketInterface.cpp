/*
 * Connects to a TCP peer given as a numeric address and exchanges text frames with it. Each sent
 * message gets the send separator appended and goes out through non-blocking sends; received text
 * is cut at the receive separator. connect must succeed before sending or receiving. Three atomic
 * flags track the state: m_connected is set by a successful connect and cleared by
 * closeConnection, while m_peerClosed (end of stream or reset while receiving) and m_dropped (a
 * frame that went out only in part) stop all further traffic.
 */
#include "Source/Tracking/GenericSocketInterface.h"

#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "Host/Core/Log.h"
#include "Host/Core/StringUtils.h"

namespace {
const char* const logCategory = "RezuSocket";
const char* const closeLogCategory = "Base Socket";
}  // namespace

namespace Kestrova {
namespace Robotics {

// Boost.Asio objects kept behind a pointer; the socket is null while no connection exists or is
// being attempted.
struct GenericSocketInterface::Private
{
	boost::asio::io_context context;
	std::unique_ptr<boost::asio::ip::tcp::socket> socket;
};

GenericSocketInterface::GenericSocketInterface(std::string host, uint16_t port)
	: m_host(std::move(host))
	, m_port(port)
	, m_private(std::make_unique<Private>())
{}

GenericSocketInterface::~GenericSocketInterface()
{
	// A qualified call to this class's own close, followed by stopping the context before the
	// objects are destroyed.
	GenericSocketInterface::closeConnection();
	m_private->context.stop();
	m_private.reset();
}

void GenericSocketInterface::setSendSeparator(const std::string& separator)
{
	std::lock_guard<std::mutex> lock(m_separatorMutex);
	m_sendSeparator = separator;
}

void GenericSocketInterface::setReceiveSeparator(const std::string& separator)
{
	std::lock_guard<std::mutex> lock(m_separatorMutex);
	m_receiveSeparator = separator;
}

std::string GenericSocketInterface::sendSeparator() const
{
	std::lock_guard<std::mutex> lock(m_separatorMutex);
	return m_sendSeparator;
}

std::string GenericSocketInterface::receiveSeparator() const
{
	std::lock_guard<std::mutex> lock(m_separatorMutex);
	return m_receiveSeparator;
}

bool GenericSocketInterface::connect()
{
	// A connected interface returns true at once, even after the peer closed or the connection was
	// dropped. Only closeConnection, which clears m_connected and the socket, lets a later call
	// try again and clear those flags.
	if (m_connected.load())
		return true;
	// A new attempt starts only when no socket exists; otherwise the pending future, if it is
	// still valid, is awaited.
	if (!m_private->socket)
		connectImpl();
	if (!m_pendingConnection.valid())
		return false;
	// Blocks until the attempt finishes, on its own thread or, when deferred, inside this wait;
	// get then leaves the future invalid.
	m_pendingConnection.wait();
	Log::log(Log::Error, "", "Waiting done");
	const bool result = m_pendingConnection.get();
	if (result)
	{
		m_peerClosed.store(false);
		m_dropped.store(false);
		m_connected.store(true);
		return true;
	}
	Log::log(Log::Info, "", "Cannot establish connection");
	return false;
}

void GenericSocketInterface::connectImpl()
{
	try
	{
		m_pendingConnection = std::async(std::launch::async, [this] { return attemptConnection(); });
	}
	catch (const std::system_error&)
	{
		// No thread available: the attempt runs inside the waiting call.
		m_pendingConnection = std::async(std::launch::deferred, [this] { return attemptConnection(); });
	}
}

bool GenericSocketInterface::attemptConnection()
{
	try
	{
		// The socket exists from the start of the attempt; each failure resets it below, so the
		// next connect starts afresh.
		m_private->socket = std::make_unique<boost::asio::ip::tcp::socket>(m_private->context);
		// Numeric addresses only (IPv6, with an optional "%scope", or dotted IPv4): no name lookup.
		const boost::asio::ip::address address = boost::asio::ip::make_address(m_host);
		m_private->socket->connect(boost::asio::ip::tcp::endpoint(address, m_port));
		// The connect itself blocks; the socket turns non-blocking only afterwards, for traffic.
		m_private->socket->non_blocking(true);
		Log::log(Log::Info, "", "Connected");
		return true;
	}
	catch (const std::exception& e)
	{
		Log::log(Log::Error, logCategory, "Failed connection to " + peerName() + " " + e.what());
	}
	catch (...)
	{
		Log::log(Log::Error, logCategory, "Failed connection to " + peerName());
	}
	m_private->socket.reset();
	return false;
}

bool GenericSocketInterface::closeConnection()
{
	Log::log(Log::Info, "", "Closing Socket Connection");
	// Having nothing to close counts as success. A failed close keeps the socket and the connected
	// flag, and returns false.
	if (!m_private || !m_private->socket)
		return true;
	boost::system::error_code ec;
	m_private->socket->close(ec);
	if (ec)
		return false;
	m_private->socket.reset();
	m_connected.store(false);
	Log::log(Log::Info, closeLogCategory, "Connection Correctly closed");
	return true;
}

std::string GenericSocketInterface::peerName() const
{
	return m_host + ":" + std::to_string(m_port);
}

bool GenericSocketInterface::sendSomething(const std::string& message)
{
	// The separator is read once under its lock, so the frame and its length agree even if another
	// thread changes it.
	const std::string frame = message + sendSeparator();
	if (frame.size() > maxFrameLength)
	{
		Log::log(Log::Info, "", "Large message skip" + frame);
		return false;
	}
	if (!m_connected.load() || !m_private->socket)
	{
		Log::log(Log::Error, "", "Cannot send to " + peerName() + ": not connected. Connect first.");
		return false;
	}
	if (m_peerClosed.load() || m_dropped.load())
	{
		Log::log(Log::Error, "",
			"Cannot send to " + peerName() + ": " +
				(m_dropped.load() ? "the connection was dropped after a frame went out in part"
								  : "the peer closed the connection") +
				". Connect a new interface.");
		return false;
	}
	// This happens only when both the message and the separator are empty.
	if (frame.empty())
		return true;
	// The size check above keeps the copy within this buffer of maxFrameLength + 1 bytes.
	std::array<char, maxFrameLength + 1> buffer{};
	std::memcpy(buffer.data(), frame.data(), frame.size());
	// Straight on the descriptor, never blocking; MSG_NOSIGNAL: a closed peer raises no SIGPIPE.
	ssize_t sent;
	do
		sent = ::send(m_private->socket->native_handle(), buffer.data(), frame.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
	while (sent < 0 && errno == EINTR);
	// On EAGAIN nothing went out, so the byte stream is still whole: the frame is skipped and the
	// connection stays usable.
	if (sent < 0)
	{
		if (errno == EAGAIN || errno == EWOULDBLOCK)
			Log::log(Log::Warning, "", "Frame not sent to " + peerName() + ": the peer takes no more data for now");
		else
			Log::log(Log::Error, "", "Cannot send to " + peerName() + ": " + std::system_category().message(errno));
		return false;
	}
	// Some bytes already went out; finishFrame tries to deliver the rest.
	const std::size_t done = finishFrame(buffer.data(), frame.size(), static_cast<std::size_t>(sent));
	if (done == frame.size())
		return true;
	// The peer would read the next frame's bytes as the rest of this one: end the
	// stream after the partial frame instead. Shutting down (not closing) leaves the
	// descriptor to the receiving thread, which reads the end of the stream.
	m_dropped.store(true);
	::shutdown(m_private->socket->native_handle(), SHUT_RDWR);
	Log::log(Log::Error, "",
		"Dropped the connection to " + peerName() + ": the peer took only " + std::to_string(done) + " of the " +
			std::to_string(frame.size()) + " bytes of a frame within " + std::to_string(partialFrameGrace.count()) +
			" ms, and no later frame may follow a partial one. Connect a new interface.");
	return false;
}

std::size_t GenericSocketInterface::finishFrame(const char* frame, std::size_t length, std::size_t sent)
{
	const int fd = m_private->socket->native_handle();
	const auto deadline = std::chrono::steady_clock::now() + partialFrameGrace;
	// Waits for writability with poll for the time left, rounded down to whole milliseconds, so
	// the loop ends once less than 1 ms remains; 3.7 ms left allows a 3 ms wait. An interrupted
	// poll or a send that finds the buffer full loops again; any other error ends the loop.
	while (sent < length)
	{
		const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
		pollfd writable{fd, POLLOUT, 0};
		if (left.count() <= 0 || (::poll(&writable, 1, static_cast<int>(left.count())) < 0 && errno != EINTR))
			break;
		const ssize_t more = ::send(fd, frame + sent, length - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
		if (more < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
			break;
		if (more > 0)
			sent += static_cast<std::size_t>(more);
	}
	// The number of bytes delivered so far; it equals length only when the whole frame went out.
	return sent;
}

std::vector<std::string> GenericSocketInterface::receiveSomething()
{
	// Once the connection is closed or dropped, nothing is returned and the socket is not touched.
	if (!m_connected.load() || !m_private->socket || m_peerClosed.load() || m_dropped.load())
		return {};
	boost::system::error_code ec;
	const std::string text = takeReceived(m_private->context, *m_private->socket, ec);
	// Text read together with an end of stream is still returned; only later calls see
	// m_peerClosed.
	if (ec == boost::asio::error::eof || ec == boost::asio::error::connection_reset)
	{
		m_peerClosed.store(true);
		Log::log(Log::Error, "", "The peer " + peerName() + " closed the connection");
	}
	if (text.empty())
		return {};
	// The check avoids building the log string when debug messages are not accepted.
	if (Log::isAccepted(Log::Debug, ""))
		Log::log(Log::Debug, "", "readWithTimeout: Received message: " + text);
	// The receive separator is read under its lock at this moment.
	return piecesOf(text, receiveSeparator());
}

std::vector<std::string> GenericSocketInterface::piecesOf(const std::string& received, const std::string& separator)
{
	return String::split(received, separator, String::SplitSkipEmpty);
}

}  // namespace Robotics
}  // namespace Kestrova
