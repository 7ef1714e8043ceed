#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/asio/deadline_timer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

namespace Kestrova {
namespace Robotics {

/// A minimal TCP client for the text protocols of outside devices: one
/// connection to a numeric IPv4 or IPv6 address, frames of at most 127 bytes
/// (message plus send separator) out, and whatever the peer sent in, cut at
/// the receive separator. It owns its own I/O context; no thread of its own
/// runs it.
///
/// Threads: connect blocks its caller while the attempt runs on a thread of
/// its own. After a successful connect one thread may receive (it runs the
/// I/O context) while one other thread sends (a plain non-blocking send on
/// the socket's descriptor, which never touches the I/O context). The
/// separators may be set from any thread: m_separatorMutex guards both.
/// connect, closeConnection and destruction must not overlap a send or a
/// receive. m_connected and m_peerClosed are atomic.
class GenericSocketInterface
{
public:
	/// The longest frame (message plus separator) that is sent.
	static constexpr std::size_t maxFrameLength = 127;

	GenericSocketInterface(std::string host, uint16_t port);
	virtual ~GenericSocketInterface();
	GenericSocketInterface(const GenericSocketInterface&) = delete;
	GenericSocketInterface& operator=(const GenericSocketInterface&) = delete;

	/// True when connected, at once when already so; otherwise one blocking
	/// attempt (bounded by the system's connect time-out).
	virtual bool connect();
	/// Closes and forgets the socket; false when closing failed.
	virtual bool closeConnection();

	/// Sends message + send separator in one non-blocking send; false (nothing
	/// sent) when the frame exceeds maxFrameLength, when not connected, or once
	/// the peer has closed the connection.
	bool sendSomething(const std::string& message);
	/// The bytes that arrived since the previous call, cut at the receive
	/// separator (empty pieces left out); empty when nothing arrived. The end of
	/// the peer's stream is logged once and ends the connection.
	std::vector<std::string> receiveSomething();

	bool isConnected() const { return m_connected.load(); }
	const std::string& host() const { return m_host; }
	uint16_t port() const { return m_port; }

	void setSendSeparator(const std::string& separator);
	void setReceiveSeparator(const std::string& separator);
	std::string sendSeparator() const;
	std::string receiveSeparator() const;

protected:
	/// Starts one connection attempt on a thread of its own.
	void connectImpl();

private:
	struct Private;

	bool attemptConnection();

	std::future<bool> m_pendingConnection;
	std::atomic<bool> m_connected{false};
	std::atomic<bool> m_peerClosed{false};
	const std::string m_host;
	const uint16_t m_port;
	mutable std::mutex m_separatorMutex;
	std::string m_sendSeparator;
	std::string m_receiveSeparator;
	std::unique_ptr<Private> m_private;
};

/// Reads from the stream into the buffer until the time-out has passed or the
/// read ends (error or end of stream), running the I/O context on the calling
/// thread. The number of bytes read; ec (optional) receives the read's code
/// (operation_aborted when the time-out cut it).
template <typename SyncReadStream, typename DynamicBuffer>
std::size_t readWithTimeout(boost::asio::io_context& context, SyncReadStream& stream, DynamicBuffer& buffer,
	const boost::posix_time::time_duration& timeout, boost::system::error_code* ec = nullptr)
{
	boost::asio::deadline_timer timer(context);
	bool timerFired = false;
	timer.expires_from_now(timeout);
	timer.async_wait([&](const boost::system::error_code& code) { timerFired = !code; });

	bool readDone = false;
	std::size_t transferred = 0;
	boost::system::error_code readCode;
	boost::asio::async_read(
		stream, buffer, boost::asio::transfer_all(), [&](const boost::system::error_code& code, std::size_t bytes) {
			readDone = true;
			readCode = code;
			transferred = bytes;
		});

	context.restart();
	while (context.run_one())
	{
		if (readDone)
			timer.cancel();
		else if (timerFired)
			stream.cancel();
	}
	if (ec)
		*ec = readCode;
	return transferred;
}

}  // namespace Robotics
}  // namespace Kestrova
