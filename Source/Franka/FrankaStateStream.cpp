/*
 * Publishes the state of a Franka Panda arm read through libfranka. openImpl connects, and
 * startImpl launches a reader thread running forwardRobotStates, which converts and publishes each
 * state. stopImpl or closeImpl end that reader before the connection goes. The reader also caches
 * each state's nominal end effector under the Impl mutex, so the end-effector calls can answer
 * from it while the stream runs.
 */
#include "Source/Franka/FrankaStateStream.h"

#include <mutex>

#include <franka/exception.h>
#include <franka/robot.h>

#include "Host/Core/Log.h"
#include "Host/Threading/StoppableThread.h"
#include "Source/Common/SupportedRobotTypes.h"
#include "Source/Franka/FrankaConversions.h"
#include "Source/Franka/FrankaLocation.h"
#include "Source/Franka/FrankaRobotModels.h"
#include "Source/Runtime/RobotInstance.h"

namespace Kestrova {
namespace Robotics {

namespace {

const std::string logCategory = "Robotics.FrankaStateStream";

}  // namespace

struct FrankaStateStream::Impl
{
	explicit Impl(const FrankaLocation& location)
		: location(location.ip.value())
	{}

	FrankaLocation location;
	std::unique_ptr<franka::Robot> robot;
	/// The last state the reader received; only the reader thread touches it.
	franka::RobotState lastState;
	/// Its nominal end effector, for other threads; guarded by mutex.
	std::optional<std::array<double, 16>> lastF_T_NE;
	mutable std::mutex mutex;
	std::unique_ptr<Threading::StoppableThread> readerThread;
};

FrankaStateStream::FrankaStateStream(const FrankaLocation& location, const std::string& name)
	: RobotStateStream(SupportedRobotTypes::FrankaPanda, RobotStreamType::State, name)
	, m_impl(std::make_unique<Impl>(location))
{
	init(std::make_shared<RobotInstance>(frankaPandaArmRobotModel()));
}

FrankaStateStream::~FrankaStateStream()
{
	// Exceptions must not leave a destructor, so any failure of closeAsync is swallowed.
	try
	{
		closeAsync().wait();
	}
	catch (...)
	{
		// A failed close leaves nothing for the destructor to undo.
	}
	// The reader goes first, then the connection, so the reader never reads from a destroyed
	// robot.
	m_impl->readerThread.reset();
	m_impl->robot.reset();
}

std::string FrankaStateStream::uuid() const
{
	// Derived from the object's address: distinct among live streams, but it can repeat once one
	// is destroyed.
	return std::to_string(static_cast<int64_t>(reinterpret_cast<intptr_t>(this)));
}

bool FrankaStateStream::openImpl()
{
	const std::string address = m_impl->location.ip.value();
	Log::log(Log::Info, logCategory, "Connecting to the Franka robot at the IP address " + address);
	try
	{
		// Only network failures become false; any other exception from the constructor propagates
		// to the caller.
		auto robot = std::make_unique<franka::Robot>(address, franka::RealtimeConfig::kIgnore, 50);
		m_impl->robot = std::move(robot);
		return true;
	}
	catch (const franka::NetworkException&)
	{
		Log::log(Log::Error, logCategory, "Could not connect to the Franka robot at the IP address " + address);
		return false;
	}
}

bool FrankaStateStream::closeImpl()
{
	// A host that closes without stopping first: the reader must not outlive the connection.
	m_impl->readerThread.reset();
	m_impl->robot.reset();
	return true;
}

bool FrankaStateStream::startImpl()
{
	if (!m_impl->robot)
		return false;
	// Ends a reader from an earlier start before making the new one, so two readers never read the
	// same connection.
	m_impl->readerThread.reset();
	m_impl->readerThread = std::make_unique<Threading::StoppableThread>([this] { forwardRobotStates(); });
	return true;
}

bool FrankaStateStream::stopImpl()
{
	m_impl->readerThread.reset();
	return true;
}

Stream::WorkResult FrankaStateStream::doWork()
{
	return WorkResult::noFurtherCall();
}

void FrankaStateStream::forwardRobotStates()
{
	if (!m_impl->robot)
		return;
	// read calls the lambda for every state received and returns once the lambda returns false.
	m_impl->robot->read([this](const franka::RobotState& state) {
		m_impl->lastState = state;
		{
			std::lock_guard<std::mutex> lock(m_impl->mutex);
			m_impl->lastF_T_NE = state.F_T_NE;
		}
		// Published after the lock is released, so listeners never run while holding the mutex.
		publishNewData(std::make_shared<const RobotState>(frankaRobotStateToRobotState(state, instance)));
		return isRunning() && !Threading::StoppableThread::isStopRequested();
	});
}

std::optional<Eigen::Isometry3d> FrankaStateStream::flange_T_effector_nominal() const
{
	if (isRunning())
	{
		std::lock_guard<std::mutex> lock(m_impl->mutex);
		if (m_impl->lastF_T_NE)
			return frankaPoseToIsom3(*m_impl->lastF_T_NE);
		return std::nullopt;
	}
	if (!m_impl->robot)
		return std::nullopt;
	try
	{
		return frankaPoseToIsom3(m_impl->robot->readOnce().F_T_NE);
	}
	catch (const franka::Exception& exception)
	{
		Log::log(Log::Error, logCategory, std::string("Could not read the robot's end effector: ") + exception.what());
		return std::nullopt;
	}
}

bool FrankaStateStream::set_flange_T_effector_nominal(const Eigen::Isometry3d& flange_T_effector)
{
	const std::optional<Eigen::Isometry3d> nominal = flange_T_effector_nominal();
	if (!nominal || !m_impl->robot)
		return false;
	// Inverts the rigid nominal transform (rotation transposed, translation -R^T t), so nominal^-1
	// * flange_T_effector is the nominal-to-effector transform that setEE takes. For example,
	// nominal (0,0,100) and wanted (0,0,150), both unrotated, send (0,0,50).
	Eigen::Isometry3d nominalInverse = Eigen::Isometry3d::Identity();
	nominalInverse.linear() = nominal->linear().transpose();
	nominalInverse.translation() = -(nominalInverse.linear() * nominal->translation());
	try
	{
		m_impl->robot->setEE(isom3ToFrankaPose(nominalInverse * flange_T_effector));
		return true;
	}
	catch (const franka::Exception& exception)
	{
		Log::log(Log::Error, logCategory, std::string("The robot refused the end effector: ") + exception.what());
		return false;
	}
}

}  // namespace Robotics
}  // namespace Kestrova
