#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "Support/ur_rtde/TcpLink.h"

namespace ur_rtde {

/// The controller's dashboard server: one text line per command, one line per
/// reply. Used by one thread at a time; every exchange is time-limited.
class DashboardClient
{
public:
	DashboardClient(std::string host, uint16_t port, std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));

	/// Connects and reads the greeting. Throws std::runtime_error naming the
	/// controller when it cannot connect or no greeting arrives.
	void connect();
	/// Sends one command line and returns the reply line without its line end.
	/// Throws std::runtime_error when the connection fails or no reply arrives.
	std::string command(const std::string& text);
	void close();
	bool isConnected() const { return m_link.isOpen(); }

private:
	std::string readLine();

	std::string m_host;
	uint16_t m_port;
	std::chrono::milliseconds m_timeout;
	TcpLink m_link;
	std::string m_buffer;
};

}  // namespace ur_rtde
