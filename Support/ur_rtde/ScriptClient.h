#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "Support/ur_rtde/TcpLink.h"

namespace ur_rtde {

/// A connection to the controller's script port: sends URScript programs and
/// keeps reading (and discarding) what the controller streams back, as the
/// controller expects of its clients.
///
/// Threads: connect and sendProgram on the owner's thread; the link's own
/// thread drains the socket; close and isConnected from any thread.
class ScriptClient
{
public:
	ScriptClient(std::string host, uint16_t port, std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));

	/// Throws std::runtime_error naming the controller when it cannot connect.
	void connect();
	/// Sends the program text (a line end is added when missing). Throws
	/// std::runtime_error when the text cannot be sent.
	void sendProgram(const std::string& program);
	void close();
	bool isConnected() const { return m_link.isOpen(); }

private:
	std::string m_host;
	uint16_t m_port;
	std::chrono::milliseconds m_timeout;
	TcpLink m_link;
	bool m_draining = false;
};

}  // namespace ur_rtde
