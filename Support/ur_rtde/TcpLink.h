#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ur_rtde {

/// One TCP connection to the controller, in two phases. First the owner talks
/// to the peer on its own thread with time-limited reads and writes (a
/// handshake). Then startReading hands the connection to a thread of its own,
/// which delivers every received chunk to a handler and sends queued writes in
/// order, until either side closes.
///
/// Threads: before startReading every member is used by one thread at a time.
/// Afterwards send, isOpen and close may be called from any thread; the socket
/// is only touched by the link's own thread. The handlers run on that thread. A
/// handler that throws ends the connection with the exception's text as reason.
class TcpLink
{
public:
	using Clock = std::chrono::steady_clock;
	/// A received chunk, with the time it was read.
	using DataHandler = std::function<void(const uint8_t* data, size_t size, Clock::time_point receiveTime)>;
	/// Called once when the connection ends other than through close().
	using ClosedHandler = std::function<void(const std::string& reason)>;

	TcpLink();
	TcpLink(const TcpLink&) = delete;
	TcpLink& operator=(const TcpLink&) = delete;
	/// Closes (see close).
	~TcpLink();

	/// Resolves the host (address or name) and connects, with TCP_NODELAY.
	/// Throws std::runtime_error naming host, port and reason on failure or when
	/// the time runs out.
	void connect(const std::string& host, uint16_t port, std::chrono::milliseconds timeout);
	/// Writes all bytes; throws std::runtime_error on failure or time-out.
	void write(const uint8_t* data, size_t size, std::chrono::milliseconds timeout);
	void write(const std::string& text, std::chrono::milliseconds timeout);
	/// Reads what is available (at least one byte); throws std::runtime_error
	/// when the peer closed, on failure or time-out.
	size_t readSome(uint8_t* buffer, size_t capacity, std::chrono::milliseconds timeout);

	/// Starts the link's thread (second phase).
	void startReading(DataHandler onData, ClosedHandler onClosed);
	/// Queues bytes for sending; false when the connection has ended.
	bool send(std::vector<uint8_t> bytes);

	/// Ends the connection and joins the link's thread; idempotent. Called from a
	/// handler it only shuts the socket down (the thread cannot join itself).
	void close();
	bool isOpen() const;
	/// "host:port" of the peer, for messages.
	const std::string& peer() const;

private:
	struct Impl;
	std::unique_ptr<Impl> m_impl;
};

}  // namespace ur_rtde
