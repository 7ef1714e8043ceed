#include "Source/Tracking/GenericSocketTestingAlgorithm.h"

#include <chrono>
#include <map>

#include "Host/Core/Log.h"

namespace Kestrova {
namespace Robotics {
namespace {

const std::string logCategory = "GenericSocketTestingAlgorithm";

/// A pass of the receive loop that found nothing waits this long before the next.
constexpr std::chrono::milliseconds idlePause(1);

const std::map<std::string, char>& escapeTable()
{
	static const std::map<std::string, char> table = {
		{"\\'", '\''},
		{"\\\"", '"'},
		{"\\?", '?'},
		{"\\\\", '\\'},
		{"\\a", '\a'},
		{"\\b", '\b'},
		{"\\f", '\f'},
		{"\\n", '\n'},
		{"\\r", '\r'},
		{"\\t", '\t'},
		{"\\v", '\v'},
	};
	return table;
}

}  // namespace

GenericSocketTestingAlgorithm::GenericSocketTestingAlgorithm() = default;

GenericSocketTestingAlgorithm::~GenericSocketTestingAlgorithm()
{
	disconnect();
	m_socket.reset();
	m_receiveThread.reset();
}

bool GenericSocketTestingAlgorithm::createCompatible(const DataList& data, Algorithm** algorithm)
{
	if (data.size() != 0)
		return false;
	if (algorithm)
		*algorithm = new GenericSocketTestingAlgorithm();
	return true;
}

void GenericSocketTestingAlgorithm::compute()
{
	// A connected tester keeps its connection; one whose attempt failed tries
	// again with the address and port as they are now.
	if (m_socket && m_socket->isConnected())
		return;
	// -1, the unset value, means the highest port, as the low 16 bits of the
	// number; anything else outside the TCP range would reach a port nobody asked for.
	const int portValue = port.value();
	if (portValue < -1 || portValue > 65535)
	{
		Log::log(Log::Error, logCategory,
			"Port " + std::to_string(portValue) + " is out of range: set \"Port\" to a TCP port from 1 to 65535");
		setStatus(Error);
		return;
	}
	m_socket.reset();
	m_socket = std::make_unique<GenericSocketInterface>(ip.value(), static_cast<uint16_t>(portValue & 0xFFFF));
	setStatus(connect() ? Success : Error);
}

bool GenericSocketTestingAlgorithm::connect()
{
	if (!m_socket)
		return false;
	const bool connected = m_socket->connect();
	if (connected)
	{
		disconnect();
		m_receiveThread = std::make_unique<Threading::StoppableThread>([this] { monitor(); });
	}
	return connected;
}

bool GenericSocketTestingAlgorithm::disconnect()
{
	if (m_receiveThread)
		m_receiveThread->requestStop(true);
	return true;
}

void GenericSocketTestingAlgorithm::monitor()
{
	while (!Threading::StoppableThread::isStopRequested())
	{
		const std::vector<std::string> pieces = m_socket->receiveSomething();
		for (const std::string& piece : pieces)
			if (!piece.empty())
				messageReceived.emitSignal(piece);
		// Waiting briefly when idle keeps a connected tester from holding a core.
		if (pieces.empty())
			Threading::StoppableThread::sleepFor(idlePause);
	}
}

std::string GenericSocketTestingAlgorithm::escapeSequence(const std::string& text)
{
	std::string result;
	for (size_t i = 0; i < text.size(); ++i)
	{
		if (text[i] != '\\')
		{
			result += text[i];
			continue;
		}
		const char next = i + 1 < text.size() ? text[i + 1] : '\0';
		const std::string key{'\\', next};
		const auto found = escapeTable().find(key);
		if (found != escapeTable().end())
		{
			result += found->second;
			++i;
			continue;
		}
		// The backslash is dropped; the byte after it is read as an ordinary one.
		Log::log(Log::Error, "", "Unrecognized escape sequence " + (next ? key : std::string("\\")));
	}
	return result;
}

std::string GenericSocketTestingAlgorithm::currentSendEscapeSequence() const
{
	return escapeSequence(sendSeparatorSequence.value());
}

std::string GenericSocketTestingAlgorithm::currentReceiveEscapeSequence() const
{
	return escapeSequence(receiveSeparatorSequence.value());
}

bool GenericSocketTestingAlgorithm::sendCustomCommand(const std::string& command)
{
	if (!m_socket)
		return false;
	m_socket->setSendSeparator(currentSendEscapeSequence());
	m_socket->setReceiveSeparator(currentReceiveEscapeSequence());
	return m_socket->sendSomething(command);
}

}  // namespace Robotics
}  // namespace Kestrova
