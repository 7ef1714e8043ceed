#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/asio/buffers_iterator.hpp>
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
/// receive. m_connected, m_peerClosed and m_dropped are atomic; a send that
/// drops the connection only shuts the descriptor down (which the receiving
/// thread then reads as the end of the stream), it never closes it.
class GenericSocketInterface
{
public:
	/// The longest frame (message plus separator) that is sent.
	static constexpr std::size_t maxFrameLength = 127;
	/// The most bytes one receiveSomething takes; what a peer sends beyond waits
	/// in the system's buffers for the next call, so that a flooding peer can
	/// neither grow our memory nor keep one call from returning.
	static constexpr std::size_t maxReceiveLength = 64 * 1024;
	/// How long a send waits for a peer to take the rest of a frame that went out
	/// only in part before it drops the connection.
	static constexpr std::chrono::milliseconds partialFrameGrace{200};

	GenericSocketInterface(std::string host, uint16_t port);
	virtual ~GenericSocketInterface();
	GenericSocketInterface(const GenericSocketInterface&) = delete;
	GenericSocketInterface& operator=(const GenericSocketInterface&) = delete;

	/// True when connected, at once when already so; otherwise one blocking
	/// attempt (bounded by the system's connect time-out).
	virtual bool connect();
	/// Closes and forgets the socket; false when closing failed.
	virtual bool closeConnection();

	/// Sends message + send separator without blocking; true only when the whole
	/// frame went out. False, with nothing sent, when the frame exceeds
	/// maxFrameLength, when not connected, once the peer has closed the connection,
	/// or when the peer takes no more data. A frame the peer takes only in part is
	/// finished within partialFrameGrace; otherwise the connection is dropped with
	/// a message (false), so that no later frame's bytes follow the partial one.
	bool sendSomething(const std::string& message);
	/// The bytes that arrived since the previous call (at most maxReceiveLength),
	/// cut at the receive separator (empty pieces left out); empty when nothing
	/// arrived. The end of the peer's stream is logged once and ends the connection.
	std::vector<std::string> receiveSomething();

	/// The two steps of receiveSomething, on any stream Boost.Asio can read:
	/// takeReceived gives what the stream delivers within the receive window, at
	/// most maxReceiveLength bytes (code receives the read's code), and piecesOf
	/// cuts it at the separator, leaving out empty pieces.
	template <typename AsyncReadStream>
	static std::string takeReceived(boost::asio::io_context& context, AsyncReadStream& stream, boost::system::error_code& code);
	static std::vector<std::string> piecesOf(const std::string& received, const std::string& separator);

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
	/// Sends the rest of a frame of which sent bytes went out, within
	/// partialFrameGrace; how many of its bytes went out in all.
	std::size_t finishFrame(const char* frame, std::size_t length, std::size_t sent);
	std::string peerName() const;

	std::future<bool> m_pendingConnection;
	std::atomic<bool> m_connected{false};
	std::atomic<bool> m_peerClosed{false};
	std::atomic<bool> m_dropped{false};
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

template <typename AsyncReadStream>
std::string GenericSocketInterface::takeReceived(
	boost::asio::io_context& context, AsyncReadStream& stream, boost::system::error_code& code)
{
	// A window of 10 microseconds: what the system has buffered is taken, then the read is cut.
	boost::asio::streambuf buffer(maxReceiveLength);
	readWithTimeout(context, stream, buffer, boost::posix_time::microseconds(10), &code);
	const auto bytes = buffer.data();
	return std::string(boost::asio::buffers_begin(bytes), boost::asio::buffers_end(bytes));
}

}  // namespace Robotics
}  // namespace Kestrova
