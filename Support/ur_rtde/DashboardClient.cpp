/*
 * Talks to the dashboard server over a TcpLink one line at a time. connect checks the greeting,
 * command writes one line and reads one reply, and readLine cuts the received stream at line
 * feeds. Bytes received after a line feed stay in m_buffer for the next readLine, which is why
 * connect clears it.
 */
#include "Support/ur_rtde/DashboardClient.h"

#include <array>
#include <stdexcept>

namespace ur_rtde {

namespace {

constexpr size_t maximumLineLength = 4096;

}  // namespace

DashboardClient::DashboardClient(std::string host, uint16_t port, std::chrono::milliseconds timeout)
	: m_host(std::move(host))
	, m_port(port)
	, m_timeout(timeout)
{}

void DashboardClient::connect()
{
	m_buffer.clear();
	m_link.connect(m_host, m_port, m_timeout);
	const std::string greeting = readLine();
	// rfind starting at position 0 only matches at the start, so this tests that the greeting
	// begins with "Connected".
	if (greeting.rfind("Connected", 0) != 0)
		throw std::runtime_error("Unexpected greeting from the dashboard server at " + m_link.peer() + ": '" + greeting + "'");
}

std::string DashboardClient::command(const std::string& text)
{
	if (text.find('\n') != std::string::npos)
		throw std::invalid_argument("A dashboard command is one line; got a line break in '" + text + "'");
	m_link.write(text + "\n", m_timeout);
	return readLine();
}

void DashboardClient::close()
{
	m_link.close();
}

std::string DashboardClient::readLine()
{
	// One deadline covers the whole line, however many reads it takes.
	const auto deadline = TcpLink::Clock::now() + m_timeout;
	std::array<uint8_t, 512> chunk{};
	while (true)
	{
		const size_t end = m_buffer.find('\n');
		if (end != std::string::npos)
		{
			std::string line = m_buffer.substr(0, end);
			m_buffer.erase(0, end + 1);
			if (!line.empty() && line.back() == '\r')
				line.pop_back();
			return line;
		}
		// Caps the buffer, so a server that never sends a line feed cannot make it grow without
		// end.
		if (m_buffer.size() > maximumLineLength)
			throw std::runtime_error("The dashboard server at " + m_link.peer() + " sent a line longer than " +
				std::to_string(maximumLineLength) + " bytes");
		const auto now = TcpLink::Clock::now();
		if (now >= deadline)
			throw std::runtime_error("No reply from the dashboard server at " + m_link.peer() + " within " +
				std::to_string(m_timeout.count()) + " ms");
		const size_t size = m_link.readSome(chunk.data(), chunk.size(),
			std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) + std::chrono::milliseconds(1));
		m_buffer.append(reinterpret_cast<const char*>(chunk.data()), size);
	}
}

}  // namespace ur_rtde
