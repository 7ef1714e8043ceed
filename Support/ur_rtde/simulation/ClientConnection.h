#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>

namespace ur_rtde {
namespace simulation {

/// One client connection of a simulated server: delivers what it reads to a
/// handler and writes queued bytes in order. A client that lets more than
/// backlogLimit unsent bytes pile up has stopped reading and is closed, as the
/// controller closes such clients.
///
/// Threads: the simulator's thread only. The connection keeps itself alive
/// while a read or write is pending. A close for an overflowing backlog is
/// posted, so that send may be called while the controller state is locked
/// (the closed handler may take that lock).
class ClientConnection : public std::enable_shared_from_this<ClientConnection>
{
public:
	static constexpr size_t backlogLimit = size_t{1} << 20;

	using DataHandler = std::function<void(const uint8_t* data, size_t size)>;
	/// Called once when the connection ends; reason is empty for an orderly end
	/// (the peer or close()), else what went wrong.
	using ClosedHandler = std::function<void(const std::string& reason)>;

	explicit ClientConnection(boost::asio::ip::tcp::socket socket);

	/// Starts reading. A handler that throws std::exception closes the
	/// connection with the exception's text as reason.
	void start(DataHandler onData, ClosedHandler onClosed);
	void send(std::vector<uint8_t> bytes);
	void sendText(const std::string& text) { send(std::vector<uint8_t>(text.begin(), text.end())); }
	void close() { end(""); }
	bool isOpen() const { return m_open; }
	size_t queuedBytes() const { return m_queuedBytes; }

private:
	void readNext();
	void writeNext();
	void end(const std::string& reason);

	boost::asio::ip::tcp::socket m_socket;
	std::array<uint8_t, 4096> m_buffer{};
	std::deque<std::vector<uint8_t>> m_writeQueue;
	size_t m_queuedBytes = 0;
	bool m_open = true;
	/// Over the backlog: nothing more is queued, the close is on its way.
	bool m_overflowed = false;
	DataHandler m_onData;
	ClosedHandler m_onClosed;
};

}  // namespace simulation
}  // namespace ur_rtde
