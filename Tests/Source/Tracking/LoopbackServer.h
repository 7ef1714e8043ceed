#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace Kestrova {
namespace Robotics {
namespace Testing {

/// A one-connection TCP server on the loopback address (127.0.0.1 or ::1) for
/// socket tests: it accepts one client, keeps everything the client sends and
/// sends what the test asks. Every wait is bounded.
class LoopbackServer
{
public:
	explicit LoopbackServer(bool ipv6 = false)
	{
		m_listener = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
		int on = 1;
		::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
		if (ipv6)
		{
			sockaddr_in6 address{};
			address.sin6_family = AF_INET6;
			address.sin6_addr = in6addr_loopback;
			::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
			socklen_t length = sizeof address;
			::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
			m_port = ntohs(address.sin6_port);
		}
		else
		{
			sockaddr_in address{};
			address.sin_family = AF_INET;
			address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
			::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
			socklen_t length = sizeof address;
			::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
			m_port = ntohs(address.sin_port);
		}
		::listen(m_listener, 1);
		m_thread = std::thread([this] { run(); });
	}

	~LoopbackServer()
	{
		m_stop = true;
		m_thread.join();
		closeClient();
		::close(m_listener);
	}

	uint16_t port() const { return m_port; }

	/// Everything received so far.
	std::string received()
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		return m_received;
	}
	/// Waits (at most 5 s) until at least count bytes arrived.
	std::string waitForBytes(size_t count)
	{
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
		while (received().size() < count && std::chrono::steady_clock::now() < deadline)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		return received();
	}
	bool waitForClient()
	{
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
		while (client() < 0 && std::chrono::steady_clock::now() < deadline)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		return client() >= 0;
	}
	bool send(const std::string& bytes)
	{
		const int fd = client();
		return fd >= 0 && ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
	}
	/// Whether the server takes what the client sends (it does from the start);
	/// while it does not, the client's frames pile up in the system's buffers.
	void setReading(bool reading) { m_reading = reading; }
	/// Ends the connection from the server's side.
	void closeClient()
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		if (m_client >= 0)
			::close(m_client);
		m_client = -1;
		m_closed = true;
	}

private:
	int client()
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		return m_client;
	}

	void run()
	{
		while (!m_stop)
		{
			const int fd = client();
			if (fd >= 0 && !m_reading)
			{
				std::this_thread::sleep_for(std::chrono::milliseconds(1));
				continue;
			}
			pollfd p{fd >= 0 ? fd : m_listener, POLLIN, 0};
			if (fd < 0 && m_closed)
			{
				std::this_thread::sleep_for(std::chrono::milliseconds(1));
				continue;
			}
			if (::poll(&p, 1, 10) <= 0)
				continue;
			if (fd < 0)
			{
				const int accepted = ::accept(m_listener, nullptr, nullptr);
				std::lock_guard<std::mutex> lock(m_mutex);
				m_client = accepted;
				continue;
			}
			char buffer[65536];
			const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
			std::lock_guard<std::mutex> lock(m_mutex);
			if (n > 0)
				m_received.append(buffer, static_cast<size_t>(n));
			else if (n == 0 && m_client == fd)
			{
				::close(m_client);
				m_client = -1;
				m_closed = true;
			}
		}
	}

	int m_listener = -1;
	uint16_t m_port = 0;
	std::mutex m_mutex;
	int m_client = -1;
	bool m_closed = false;
	std::string m_received;
	std::atomic<bool> m_stop{false};
	std::atomic<bool> m_reading{true};
	std::thread m_thread;
};

}  // namespace Testing
}  // namespace Robotics
}  // namespace Kestrova
