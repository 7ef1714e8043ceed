/*
 * Implements the controllable Panda stream as a shell around a runner that it creates and owns.
 * The constructor builds a new robot instance, hands it to the runner and publishes the runner's
 * interfaces by name. Open and close connect and disconnect the runner. Start and stop attach and
 * detach a listener that copies each state the runner publishes into stream data. The destructor
 * closes first, then cuts the listener, whose lambda captures this, and only then drops the
 * runner.
 */
#include "Source/Franka/FrankaControlStream.h"

#include "Host/Core/Log.h"
#include "Source/Common/SupportedRobotTypes.h"
#include "Source/Franka/FrankaLocation.h"
#include "Source/Franka/FrankaRobotModels.h"
#include "Source/Franka/FrankaRunner.h"
#include "Source/Runtime/RobotInstance.h"

namespace Kestrova {
namespace Robotics {

namespace {

const std::string logCategory = "FrankaControlStream";

}  // namespace

FrankaControlStream::FrankaControlStream(const FrankaLocation& location, const std::string& name)
	: RobotStateStream(SupportedRobotTypes::FrankaPanda, RobotStreamType::Control, name)
{
	// The runner is built from instance, which init sets, so init must run first.
	init(std::make_shared<RobotInstance>(frankaPandaArmRobotModel()));
	m_runner = std::make_unique<FrankaRunner>(location, instance, RateLimits{});
	controlInterfaces["StatusInterface"] = static_cast<StatusInterface*>(m_runner.get());
	controlInterfaces["ControllerInterface"] = static_cast<ControllerConfigurationInterface*>(m_runner.get());
	controlInterfaces["JointStreamingControlInterface"] = static_cast<JointStreamingControlInterface*>(m_runner.get());
	controlInterfaces["CartesianStreamingControlInterface"] = static_cast<CartesianStreamingControlInterface*>(m_runner.get());
	controlInterfaces["CollisionDetectionPresetInterface"] = static_cast<CollisionDetectionPresetInterface*>(m_runner.get());
}

FrankaControlStream::~FrankaControlStream()
{
	try
	{
		// Waiting leaves the runner disconnected before the listener and the runner are torn down.
		// A destructor must not let a throwing close escape.
		closeAsync().wait();
	}
	catch (...)
	{
		// A failed close leaves nothing for the destructor to undo.
	}
	if (m_stateConnection)
		m_stateConnection->disconnect();
	m_stateConnection.reset();
	disconnectAll();
	m_runner.reset();
}

std::string FrankaControlStream::uuid() const
{
	// The object's address serves as an id that differs between live streams.
	return std::to_string(static_cast<int64_t>(reinterpret_cast<intptr_t>(this)));
}

bool FrankaControlStream::openImpl()
{
	if (m_runner->isConnected())
	{
		Log::log(Log::Info, "", "Connection to the robot already open");
		return true;
	}
	// When the runner's location is not a FrankaLocation, the log shows an empty address.
	const auto* location = dynamic_cast<const FrankaLocation*>(m_runner->location.get());
	const std::string address = location ? location->ip.value() : std::string();
	Log::log(Log::Info, "", "Connecting to the Franka robot at the IP address " + address);
	if (!m_runner->connect())
	{
		Log::log(Log::Error, "", "Could not connect to the Franka robot at the IP address " + address);
		return false;
	}
	// The instance's effector override is sent to the robot right after connecting, and a rejected
	// offset fails the open.
	if (const auto override = instance->flange_T_effector_override())
	{
		if (!m_runner->setEndEffectorOffset(*override))
		{
			Log::log(Log::Error, logCategory, "Could not set the end effector offset; is the robot connected and not moving?");
			return false;
		}
	}
	return true;
}

bool FrankaControlStream::closeImpl()
{
	m_runner->disconnect();
	return true;
}

bool FrankaControlStream::startImpl()
{
	if (m_stateConnection)
		m_stateConnection->disconnect();
	// Any earlier connection is cut first, so a repeated start does not forward each state twice.
	// Each state is copied into a new shared state before it is published.
	m_stateConnection = m_runner->statePublished.connect(
		this, [this](std::shared_ptr<const RobotState> state) { publishNewData(std::make_shared<const RobotState>(*state)); });
	return true;
}

bool FrankaControlStream::stopImpl()
{
	if (m_stateConnection)
	{
		m_stateConnection->disconnect();
		m_stateConnection.reset();
	}
	return true;
}

Stream::WorkResult FrankaControlStream::doWork()
{
	// All robot work happens on the runner's thread, so the host need not call again.
	return WorkResult::noFurtherCall();
}

std::optional<Eigen::Isometry3d> FrankaControlStream::flange_T_effector_nominal() const
{
	return m_runner->nominalEndEffectorOffset();
}

bool FrankaControlStream::set_flange_T_effector_nominal(const Eigen::Isometry3d& flange_T_effector)
{
	return m_runner->setEndEffectorOffset(flange_T_effector);
}

}  // namespace Robotics
}  // namespace Kestrova
