/*
 * Runs an RTDE session over a TcpLink. connect sends the protocol version and reads the controller
 * version, and setupOutputs and setupInputs send recipes whose replies the SetupReplies functions
 * decode. Before start, each request is written with a blocking call and awaitReply feeds the
 * PackageAssembler until the matching type appears. From start on, every chunk the link's thread
 * reads goes through the same assembler into handlePackage, which stores accepted data in the
 * shared RobotState and wakes threads blocked in waitFor. Controller text and dropped packages are
 * reported through the LogThrottle.
 */
#include "Support/ur_rtde/RtdeConnection.h"

#include <sstream>

#include "Support/ur_rtde/ByteWriter.h"
#include "Support/ur_rtde/Logging.h"
#include "Support/ur_rtde/ProtocolError.h"
#include "Support/ur_rtde/SetupReplies.h"
#include "Support/ur_rtde/TextMessage.h"

namespace ur_rtde {

namespace {

// Sent as an unsigned 16-bit value in the version request; the reply's acceptance byte decides
// whether connect goes on.
constexpr uint16_t protocolVersion = 2;

// A level byte outside the four protocol levels, such as 7, matches no case and falls through to
// "message".
const char* levelName(uint8_t level)
{
	switch (static_cast<MessageLevel>(level))
	{
		case MessageLevel::Exception: return "exception";
		case MessageLevel::Error: return "error";
		case MessageLevel::Warning: return "warning";
		case MessageLevel::Info: return "info";
	}
	return "message";
}

}  // namespace

RtdeConnection::RtdeConnection(std::string host, uint16_t port, Timeouts timeouts)
	: m_host(std::move(host))
	, m_port(port)
	, m_peer(m_host + ":" + std::to_string(port))
	, m_timeouts(timeouts)
{}

RtdeConnection::~RtdeConnection()
{
	// close joins the link's thread, so no receive callback that captures this can run on a
	// destroyed object.
	close();
}

void RtdeConnection::connect()
{
	try
	{
		m_link.connect(m_host, m_port, m_timeouts.connect);
	}
	catch (const std::exception& error)
	{
		// Only failures to resolve or connect get this hint; ProtocolError refusals further down
		// are not wrapped.
		throw std::runtime_error(std::string("RTDE interface: ") + error.what() +
			"; check the address, that the robot is on and that RTDE is enabled on it");
	}
	std::vector<uint8_t> payload;
	ByteWriter(payload).putUInt16(protocolVersion);
	sendPackage(PackageType::RequestProtocolVersion, payload);
	// The reply overwrites payload; decodeAcceptance reads its first byte.
	awaitReply(PackageType::RequestProtocolVersion, payload);
	if (!decodeAcceptance(payload))
		throw ProtocolError("The controller at " + m_peer + " refused RTDE protocol version 2");

	sendPackage(PackageType::GetUrControlVersion, {});
	awaitReply(PackageType::GetUrControlVersion, payload);
	m_version = decodeControllerVersion(payload);
}

double RtdeConnection::maximumFrequency() const
{
	// Before connect the version is all zeros, so this gives 125 Hz.
	return m_version.major >= 5 ? 500.0 : 125.0;
}

void RtdeConnection::setupOutputs(const std::vector<std::string>& names, double frequency)
{
	std::vector<uint8_t> payload;
	ByteWriter writer(payload);
	writer.putDouble(frequency);
	// Names are joined with commas, so {"timestamp", "actual_q"} is sent as "timestamp,actual_q".
	writer.putText(joinVariableList(names));
	sendPackage(PackageType::ControlPackageSetupOutputs, payload);
	awaitReply(PackageType::ControlPackageSetupOutputs, payload);
	// decodeOutputSetup throws before m_reader or m_frequency change, so a refused recipe leaves
	// the previous one in place.
	m_reader = DataPackageReader(decodeOutputSetup(names, payload, m_peer));
	m_frequency = frequency;
}

uint8_t RtdeConnection::setupInputs(const std::vector<std::string>& names, const std::vector<DataType>& expectedTypes)
{
	std::vector<uint8_t> payload;
	// Unlike the output request, this one carries no frequency, only the names.
	ByteWriter(payload).putText(joinVariableList(names));
	sendPackage(PackageType::ControlPackageSetupInputs, payload);
	awaitReply(PackageType::ControlPackageSetupInputs, payload);
	return decodeInputSetup(names, expectedTypes, payload, m_peer);
}

void RtdeConnection::start()
{
	std::vector<uint8_t> payload;
	sendPackage(PackageType::ControlPackageStart, {});
	// The controller may begin streaming before its start reply is read; with the flag set, a data
	// package that arrives first ends the wait and counts as acceptance.
	const bool dataFirst = awaitReply(PackageType::ControlPackageStart, payload, true);
	if (!dataFirst && !decodeAcceptance(payload))
		throw ProtocolError("The controller at " + m_peer + " refused to start the RTDE data stream");
	m_started = true;
	if (dataFirst)
		handlePackage(static_cast<uint8_t>(PackageType::DataPackage), payload, Clock::now());
	// Bytes left in the assembler after the start reply are parsed together with the first chunk
	// this thread appends.
	m_link.startReading(
		[this](const uint8_t* data, size_t size, Clock::time_point receiveTime) {
			m_assembler.append(data, size);
			uint8_t type = 0;
			// A chunk may hold several packages or part of one; next returns false until a whole
			// package is buffered.
			while (m_assembler.next(type, m_payload))
				handlePackage(type, m_payload, receiveTime);
		},
		[this](const std::string& reason) {
			{
				std::lock_guard<std::mutex> lock(m_lostMutex);
				m_lostReason = reason;
			}
			logMessage(LogLevel::Error, "RTDE connection to " + m_peer + " lost: " + reason);
			// Wakes waitFor callers so they see the link closed instead of sleeping until their
			// deadline.
			notifyWaiters();
		});
}

bool RtdeConnection::sendInputs(const std::vector<uint8_t>& payload)
{
	if (!m_started)
		return false;
	// The result tells whether the package was queued on the link's thread, not whether it reached
	// the controller.
	return m_link.send(encodePackage(static_cast<uint8_t>(PackageType::DataPackage), payload));
}

void RtdeConnection::close()
{
	if (m_started && m_link.isOpen())
		m_link.send(encodePackage(static_cast<uint8_t>(PackageType::ControlPackagePause), {}));
	m_link.close();
	// The receive thread has ended: what it held back is told now.
	m_logThrottle.flush(Clock::now());
	// Wakes waitFor callers, which return once isConnected is false.
	notifyWaiters();
}

bool RtdeConnection::isConnected() const
{
	return m_link.isOpen();
}

std::string RtdeConnection::lostReason() const
{
	std::lock_guard<std::mutex> lock(m_lostMutex);
	return m_lostReason;
}

std::shared_ptr<RobotState> RtdeConnection::state() const
{
	// m_state exists from construction but stays hidden until the first accepted data package sets
	// m_hasData.
	return m_hasData ? m_state : nullptr;
}

bool RtdeConnection::waitFor(const std::function<bool(const RobotState&)>& predicate, std::chrono::milliseconds timeout)
{
	// The deadline is fixed once, so repeated notifications do not stretch the wait.
	const auto deadline = Clock::now() + timeout;
	std::unique_lock<std::mutex> lock(m_waitMutex);
	// The count lets notifyWaiters skip the mutex and the notification when nobody waits.
	++m_waiters;
	bool satisfied = false;
	while (true)
	{
		satisfied = m_hasData && predicate(*m_state);
		if (satisfied || !isConnected())
			break;
		if (m_waitCondition.wait_until(lock, deadline) == std::cv_status::timeout)
		{
			// On timeout the predicate is asked once more, so the answer reflects the latest
			// stored state.
			satisfied = m_hasData && predicate(*m_state);
			break;
		}
	}
	--m_waiters;
	return satisfied;
}

void RtdeConnection::notifyWaiters()
{
	if (m_waiters == 0)
		return;
	{
		// Taking and releasing the mutex before notifying means a waiter that has checked the
		// predicate but not yet slept cannot miss this notification, because it holds the mutex
		// until wait_until releases it.
		std::lock_guard<std::mutex> lock(m_waitMutex);
	}
	m_waitCondition.notify_all();
}

void RtdeConnection::sendPackage(PackageType type, const std::vector<uint8_t>& payload)
{
	const std::vector<uint8_t> package = encodePackage(static_cast<uint8_t>(type), payload);
	m_link.write(package.data(), package.size(), m_timeouts.reply);
}

bool RtdeConnection::awaitReply(PackageType expected, std::vector<uint8_t>& payload, bool acceptDataAsReply)
{
	// One deadline covers the whole wait, however many unrelated packages come first.
	const auto deadline = Clock::now() + m_timeouts.reply;
	std::array<uint8_t, 4096> buffer{};
	while (true)
	{
		uint8_t type = 0;
		while (m_assembler.next(type, payload))
		{
			if (type == static_cast<uint8_t>(expected))
				return false;
			if (type == static_cast<uint8_t>(PackageType::DataPackage) && acceptDataAsReply)
				return true;
			if (type == static_cast<uint8_t>(PackageType::TextMessage))
				handleTextMessage(payload, Clock::now());
			else
				m_logThrottle.log(LogLevel::Debug, "skipped type " + std::to_string(type),
					"RTDE: skipped a package of type " + std::to_string(type) + " from " + m_peer +
						" while waiting for the reply of type " + std::to_string(static_cast<int>(expected)),
					Clock::now());
		}
		const auto now = Clock::now();
		// Checked only after the assembler is drained, so a reply already buffered is returned
		// even at the deadline.
		if (now >= deadline)
			throw std::runtime_error("The controller at " + m_peer + " did not answer the RTDE request '" +
				std::string(1, static_cast<char>(expected)) + "' in time");
		const size_t size = m_link.readSome(buffer.data(), buffer.size(),
			std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) + std::chrono::milliseconds(1));
		m_assembler.append(buffer.data(), size);
	}
}

void RtdeConnection::handlePackage(uint8_t type, const std::vector<uint8_t>& payload, Clock::time_point receiveTime)
{
	m_logThrottle.poll(receiveTime);
	switch (static_cast<PackageType>(type))
	{
		case PackageType::DataPackage:
		{
			const DataPackageReader::Result result = m_reader.read(payload.data(), payload.size(), m_values);
			if (result.verdict != DataPackageReader::Verdict::Accepted)
			{
				// The key holds the verdict, so each drop reason is logged as its own kind.
				++m_droppedPackages;
				// One kind per reason: a controller that keeps sending such packages
				// would otherwise fill the log 500 times a second.
				m_logThrottle.log(LogLevel::Error, "dropped " + std::to_string(static_cast<int>(result.verdict)),
					"RTDE from " + m_peer + ": " + result.reason, receiveTime);
				return;
			}
			// Set only after acceptance, so rejected packages do not advance packageCount.
			m_values.receiveTime = receiveTime;
			++m_values.packageCount;
			m_state->store(m_values);
			m_hasData = true;
			// Waiters are woken after m_hasData is set, so their predicate sees the stored values.
			notifyWaiters();
			return;
		}
		case PackageType::TextMessage: handleTextMessage(payload, receiveTime); return;
		case PackageType::ControlPackagePause:
		case PackageType::ControlPackageStart: return;
		default:
			// The key holds the type, so each unexpected type is counted separately.
			m_logThrottle.log(LogLevel::Warning, "unexpected type " + std::to_string(type),
				"RTDE: skipped a package of unexpected type " + std::to_string(type) + " from " + m_peer, receiveTime);
			return;
	}
}

void RtdeConnection::handleTextMessage(const std::vector<uint8_t>& payload, Clock::time_point receiveTime)
{
	TextMessage message;
	try
	{
		message = TextMessage::decode(payload);
	}
	catch (const ProtocolError&)
	{
		// A text message that fails to decode is logged rather than thrown, so it never ends the
		// connection.
		m_logThrottle.log(
			LogLevel::Warning, "unreadable text message", "RTDE: unreadable text message from " + m_peer, receiveTime);
		return;
	}
	const uint8_t level = message.level;
	// Exception (0) and Error (1) map to error, Warning (2) to warning, and Info or any higher
	// byte to info.
	const LogLevel logLevel = level <= static_cast<uint8_t>(MessageLevel::Error) ? LogLevel::Error
		: level == static_cast<uint8_t>(MessageLevel::Warning)                   ? LogLevel::Warning
																				 : LogLevel::Info;
	const std::string text = "Controller " + m_peer + " (" + levelName(level) + ", " + message.source + "): " + message.message;
	// The whole text is also the key, so a message the controller repeats word for word is counted
	// rather than logged again.
	m_logThrottle.log(logLevel, text, text, receiveTime);
}

}  // namespace ur_rtde
