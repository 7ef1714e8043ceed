/*
 * Sends URScript text over a TcpLink. The first program is written with a blocking call, after
 * which a reading thread discards whatever the controller returns, and later programs are queued
 * to that thread.
 */
#include "Support/ur_rtde/ScriptClient.h"

#include <stdexcept>
#include <vector>

namespace ur_rtde {

ScriptClient::ScriptClient(std::string host, uint16_t port, std::chrono::milliseconds timeout)
	: m_host(std::move(host))
	, m_port(port)
	, m_timeout(timeout)
{}

void ScriptClient::connect()
{
	try
	{
		m_link.connect(m_host, m_port, m_timeout);
	}
	catch (const std::exception& error)
	{
		throw std::runtime_error(std::string("Script interface: ") + error.what());
	}
}

void ScriptClient::sendProgram(const std::string& program)
{
	std::string text = program;
	// An empty program becomes a single line end.
	if (text.empty() || text.back() != '\n')
		text += '\n';
	if (!m_draining)
	{
		m_link.write(text, m_timeout);
		// Both handlers ignore their input; reading only keeps the socket drained.
		m_link.startReading([](const uint8_t*, size_t, TcpLink::Clock::time_point) {}, [](const std::string&) {});
		m_draining = true;
		return;
	}
	// Once the thread runs, send only queues the bytes; it fails only when the link is already
	// closed.
	if (!m_link.send(std::vector<uint8_t>(text.begin(), text.end())))
		throw std::runtime_error("Could not send a program to " + m_link.peer() + ": the connection is closed");
}

void ScriptClient::close()
{
	m_link.close();
}

}  // namespace ur_rtde
