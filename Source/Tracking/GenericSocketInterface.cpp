#include "Source/Tracking/GenericSocketInterface.h"

#include <sys/socket.h>

#include <array>
#include <cstring>

#include <boost/asio/buffers_iterator.hpp>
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
namespace {

/// Window of one receive call: what the system has buffered is taken, then the read is cut.
const boost::posix_time::microseconds receiveWindow(10);

}  // namespace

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
	if (m_connected.load())
		return true;
	if (!m_private->socket)
		connectImpl();
	if (!m_pendingConnection.valid())
		return false;
	m_pendingConnection.wait();
	Log::log(Log::Error, "", "Waiting done");
	const bool result = m_pendingConnection.get();
	if (result)
	{
		m_peerClosed.store(false);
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
		m_private->socket = std::make_unique<boost::asio::ip::tcp::socket>(m_private->context);
		// Numeric addresses only (IPv6, with an optional "%scope", or dotted IPv4): no name lookup.
		const boost::asio::ip::address address = boost::asio::ip::make_address(m_host);
		m_private->socket->connect(boost::asio::ip::tcp::endpoint(address, m_port));
		m_private->socket->non_blocking(true);
		Log::log(Log::Info, "", "Connected");
		return true;
	}
	catch (const std::exception& e)
	{
		Log::log(Log::Error, logCategory, "Failed connection to " + m_host + ":" + std::to_string(m_port) + " " + e.what());
	}
	catch (...)
	{
		Log::log(Log::Error, logCategory, "Failed connection to " + m_host + ":" + std::to_string(m_port));
	}
	m_private->socket.reset();
	return false;
}

bool GenericSocketInterface::closeConnection()
{
	Log::log(Log::Info, "", "Closing Socket Connection");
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

bool GenericSocketInterface::sendSomething(const std::string& message)
{
	const std::string frame = message + sendSeparator();
	if (frame.size() > maxFrameLength)
	{
		Log::log(Log::Info, "", "Large message skip" + frame);
		return false;
	}
	if (!m_connected.load() || !m_private->socket)
	{
		Log::log(Log::Error, "", "Cannot send to " + m_host + ":" + std::to_string(m_port) + ": not connected. Connect first.");
		return false;
	}
	if (m_peerClosed.load())
	{
		Log::log(Log::Error, "",
			"Cannot send to " + m_host + ":" + std::to_string(m_port) +
				": the peer closed the connection. Connect a new interface.");
		return false;
	}
	std::array<char, maxFrameLength + 1> buffer{};
	std::memcpy(buffer.data(), frame.data(), frame.size());
	if (!frame.empty())
	{
		// One non-blocking send straight on the descriptor; never raises SIGPIPE.
		const ssize_t sent = ::send(m_private->socket->native_handle(), buffer.data(), frame.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
		(void)sent;
	}
	return true;
}

std::vector<std::string> GenericSocketInterface::receiveSomething()
{
	if (!m_connected.load() || !m_private->socket || m_peerClosed.load())
		return {};
	boost::asio::streambuf buffer;
	boost::system::error_code ec;
	const std::size_t bytes = readWithTimeout(m_private->context, *m_private->socket, buffer, receiveWindow, &ec);
	if (ec == boost::asio::error::eof || ec == boost::asio::error::connection_reset)
	{
		m_peerClosed.store(true);
		Log::log(Log::Error, "", "The peer " + m_host + ":" + std::to_string(m_port) + " closed the connection");
	}
	if (bytes == 0)
		return {};
	std::string text(boost::asio::buffers_begin(buffer.data()), boost::asio::buffers_end(buffer.data()));
	Log::log(Log::Debug, "", "readWithTimeout: Received message: " + text);
	return String::split(text, receiveSeparator(), String::SplitSkipEmpty);
}

}  // namespace Robotics
}  // namespace Kestrova
