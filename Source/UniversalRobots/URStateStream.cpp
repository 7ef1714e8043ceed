#include "Source/UniversalRobots/URStateStream.h"

#include "Host/Core/Log.h"
#include "Source/Common/SupportedRobotTypes.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/UniversalRobots/URPoseConversions.h"
#include "Source/UniversalRobots/URRobotModels.h"
#include "Source/UniversalRobots/URRtdeLogBridge.h"
#include "Support/ur_rtde/RTDEReceiveInterface.h"

namespace Kestrova {
namespace Robotics {

namespace {

/// Ten state-stream periods: far beyond the controller's 2 ms between packages.
constexpr std::chrono::milliseconds staleDataLimit{200};

}  // namespace

struct URStateStream::Connection
{
	std::unique_ptr<ur_rtde::RTDEReceiveInterface> receive;
	URRobotLocation location{"", SupportedRobotTypes::UR5};
};

URStateStream::URStateStream(const URRobotLocation& location, const std::string& streamName)
	: RobotStateStream(SupportedRobotTypes::UR5e, RobotStreamType::State, streamName)
	, m_connection(std::make_unique<Connection>())
{
	installURRtdeLogBridge();
	m_connection->location = location;
	init(std::make_shared<RobotInstance>(UR5eArmRobotModel()));
}

URStateStream::~URStateStream()
{
	close();
	m_connection.reset();
}

const std::vector<std::string>& URStateStream::capabilities()
{
	// The conversion also reads the commanded TCP pose, so the recipe asks for it
	// after the six variables the stream displays.
	static const std::vector<std::string> names = {"timestamp", "actual_q", "actual_TCP_pose", "tool_analog_input0",
		"tool_analog_input1", "tool_analog_input_types", "target_TCP_pose"};
	return names;
}

std::string URStateStream::uuid() const
{
	return std::to_string(reinterpret_cast<int64_t>(this));
}

bool URStateStream::openImpl()
{
	const std::string address = m_connection->location.ip.value();
	Log::log(Log::Info, "", "Connecting to the UR robot at the IP address " + address);
	try
	{
		auto receive = std::make_unique<ur_rtde::RTDEReceiveInterface>(address, capabilities(), false, false);
		m_connection->receive = std::move(receive);
	}
	catch (const std::exception& error)
	{
		Log::log(Log::Error, "", "Could not connect to the UR robot at the IP address " + address);
		Log::log(Log::Error, "", error.what());
		return false;
	}
	m_reportedLoss = false;
	return true;
}

bool URStateStream::closeImpl()
{
	m_connection->receive.reset();
	return true;
}

Stream::WorkResult URStateStream::doWork()
{
	const auto start = Clock::now();
	ur_rtde::RTDEReceiveInterface* receive = m_connection->receive.get();
	if (!receive || !receive->isConnected())
	{
		// Republishing the last values would show a robot that may have moved
		// since as if it were live.
		if (!m_reportedLoss)
			Log::log(Log::Error, "",
				"Lost the connection to the UR robot at the IP address " + m_connection->location.ip.value() +
					"; no states are published until the stream is closed and opened again");
		m_reportedLoss = true;
		return WorkResult::callAt(start + m_updatePeriod);
	}
	// A controller that keeps the connection open but stops sending (overloaded,
	// restarting) must not look live either.
	const auto age = receive->dataAge();
	if (age && *age > staleDataLimit)
	{
		if (!m_reportedStall)
			Log::log(Log::Warning, "",
				"The UR robot at the IP address " + m_connection->location.ip.value() +
					" sends no data; states resume when it does");
		m_reportedStall = true;
		return WorkResult::callAt(start + m_updatePeriod);
	}
	m_reportedStall = false;
	if (const auto record = receive->robotState())
	{
		const std::shared_ptr<const RobotInstance> currentInstance = instance;
		publishNewData(std::make_shared<const URRobotState>(URRobotStateToURRobotState(*record, currentInstance)));
	}
	return WorkResult::callAt(start + m_updatePeriod);
}

}  // namespace Robotics
}  // namespace Kestrova
