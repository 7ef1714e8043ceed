#include "Source/Runtime/RobotStateStream.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "Host/Config/Properties.h"
#include "Host/Core/Log.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/Runtime/RobotStateStreamData.h"

namespace Kestrova {
namespace Robotics {

namespace {

const char* const logCategory = "RobotStateStream";

/// A NaN entry makes the matrices differ, so that such a pose is always passed on.
bool exactlyEqual(const Eigen::Matrix4d& a, const Eigen::Matrix4d& b)
{
	return (a.array() == b.array()).all();
}

uint64_t millisecondsSinceEpochNow()
{
	const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
	return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch).count() / 1000000);
}

/// Whether the caller's pointer is the only one left. A holder's release of its
/// pointer is ordered before the caller's reuse of the object by the fence: the
/// decrement that left the count at 1 is a release operation, and use_count reads
/// it without ordering.
template <typename T>
bool onlyOwner(const std::shared_ptr<T>& pointer)
{
	if (pointer.use_count() != 1)
		return false;
#if defined(__SANITIZE_THREAD__)
	// ThreadSanitizer does not model fences. Copying the pointer increments the
	// count with an acquire-release operation (libstdc++), which it does see and
	// which orders the holders' releases before the reuse as the fence does.
	const std::shared_ptr<T> copy = pointer;
#else
	std::atomic_thread_fence(std::memory_order_acquire);
#endif
	return true;
}

}  // namespace

RobotStateStream::RobotStateStream(std::string robotType, RobotStreamType streamType, const std::string& streamName)
	: Stream(streamName)
	, m_robotType(std::move(robotType))
	, m_streamType(streamType)
{
	m_reusableItems.reserve(reusedObjectLimit);
	m_reusableStates.reserve(reusedObjectLimit);
	controlInterfaces["PlanningFrameInterface"] = static_cast<PlanningFrameInterface*>(this);
}

RobotStateStream::RobotStateStream()
	: RobotStateStream("", RobotStreamType::Simulated, "Custom Robot State Stream")
{}

RobotStateStream::~RobotStateStream()
{
	for (const auto& coupling : m_couplings)
		coupling->disconnect();
	m_couplings.clear();
	{
		std::lock_guard<std::mutex> lock(m_poolMutex);
		m_reusableItems.clear();
		m_reusableStates.clear();
	}
	std::lock_guard<std::mutex> lock(m_dataMutex);
	m_lastData.reset();
	instance.reset();
}

bool RobotStateStream::init(std::shared_ptr<RobotInstance> robotInstance)
{
	if (!robotInstance)
	{
		Log::log(Log::Error, logCategory, "tried to init with null RobotInstance");
		return false;
	}
	instance = std::move(robotInstance);

	std::weak_ptr<RobotInstance> coupled = instance;
	m_couplings.push_back(signalMatrixChanged.connect([this, coupled](Data*) {
		if (auto target = coupled.lock())
			target->set_world_T_base(Eigen::Isometry3d(matrixToWorld()));
	}));
	m_couplings.push_back(instance->world_T_baseChanged.connect([this](Eigen::Isometry3d world_T_base) {
		if (!exactlyEqual(matrixToWorld(), world_T_base.matrix()))
			setMatrixToWorld(world_T_base.matrix());
	}));
	return true;
}

void RobotStateStream::publishNewData(std::shared_ptr<const RobotState> state)
{
	if (!instance)
	{
		Log::log(Log::Error, logCategory, "did not call init() before using the Stream");
		return;
	}
	auto item = reusableItem();
	item->robotState = std::move(state);
	item->setTimestampDevice(0);
	item->setTimestampArrival(millisecondsSinceEpochNow());

	std::lock_guard<std::mutex> lock(m_dataMutex);
	m_lastData = item;
	// Marks this thread as the lock holder while its listeners run, also when one throws.
	struct PublishingMark
	{
		std::atomic<std::thread::id>& thread;
		explicit PublishingMark(std::atomic<std::thread::id>& t)
			: thread(t)
		{
			thread.store(std::this_thread::get_id());
		}
		~PublishingMark() { thread.store(std::thread::id()); }
	} mark(m_publishingThread);
	emitData(std::move(item));
}

std::shared_ptr<RobotStateStreamData> RobotStateStream::reusableItem()
{
	std::lock_guard<std::mutex> lock(m_poolMutex);
	for (const auto& item : m_reusableItems)
		if (onlyOwner(item))
			return item;
	auto item = std::make_shared<RobotStateStreamData>(this, nullptr);
	if (m_reusableItems.size() < reusedObjectLimit)
		m_reusableItems.push_back(item);
	return item;
}

std::shared_ptr<RobotState> RobotStateStream::reusableState()
{
	std::lock_guard<std::mutex> lock(m_poolMutex);
	// An item nobody holds still points to the state it carried last; letting go
	// of it frees that state for reuse.
	for (const auto& item : m_reusableItems)
		if (onlyOwner(item))
			item->robotState.reset();
	for (const auto& state : m_reusableStates)
		if (onlyOwner(state))
		{
			state->clearCachedCartesianState();
			return state;
		}
	return nullptr;
}

void RobotStateStream::publishReusableData(std::shared_ptr<RobotState> state)
{
	if (state)
	{
		std::lock_guard<std::mutex> lock(m_poolMutex);
		const bool kept = std::find(m_reusableStates.begin(), m_reusableStates.end(), state) != m_reusableStates.end();
		if (!kept && m_reusableStates.size() < reusedObjectLimit)
			m_reusableStates.push_back(state);
	}
	publishNewData(std::move(state));
}

void RobotStateStream::prepareReusableStates(size_t count, const std::function<std::unique_ptr<RobotState>()>& make)
{
	count = std::min(count, reusedObjectLimit);
	size_t missing = 0;
	{
		std::lock_guard<std::mutex> lock(m_poolMutex);
		while (m_reusableItems.size() < count)
			m_reusableItems.push_back(std::make_shared<RobotStateStreamData>(this, nullptr));
		missing = count - std::min(count, m_reusableStates.size());
	}
	// Made outside the lock: make may take the producer's own locks.
	std::vector<std::shared_ptr<RobotState>> made;
	for (size_t i = 0; i < missing; ++i)
		if (auto state = make())
			made.push_back(std::move(state));
	std::lock_guard<std::mutex> lock(m_poolMutex);
	for (auto& state : made)
		if (m_reusableStates.size() < reusedObjectLimit)
			m_reusableStates.push_back(std::move(state));
}

bool RobotStateStream::isPublishingThread() const
{
	return m_publishingThread.load() == std::this_thread::get_id();
}

std::shared_ptr<RobotStateStreamData> RobotStateStream::lastDataOnThisThread() const
{
	// A listener of this stream runs inside publishNewData, which holds the
	// (non-recursive) mutex on this very thread: it may read the item directly.
	if (isPublishingThread())
		return m_lastData;
	std::lock_guard<std::mutex> lock(m_dataMutex);
	return m_lastData;
}

std::shared_ptr<const RobotState> RobotStateStream::lastRobotStateShared() const
{
	const auto last = lastDataOnThisThread();
	return last ? last->robotState : nullptr;
}

std::optional<RobotState> RobotStateStream::lastRobotState() const
{
	const auto last = lastDataOnThisThread();
	if (!last || !last->robotState)
		return std::nullopt;
	return *last->robotState;
}

std::shared_ptr<const RobotModel> RobotStateStream::robotModel() const
{
	return instance ? instance->model() : nullptr;
}

const RobotModel* RobotStateStream::robotModelRef() const
{
	return instance ? instance->model().get() : nullptr;
}

void RobotStateStream::configure(const Properties* properties)
{
	if (!properties)
		return;
	Stream::configure(properties);
	const Properties* instanceBlock = properties->subProperties("Instance");
	if (!instanceBlock)
		return;
	if (instance)
		instance->configure(instanceBlock);
	else
		Log::log(Log::Warning, logCategory, "Could not configure robot instance");
}

void RobotStateStream::configuration(Properties* properties) const
{
	if (!properties)
		return;
	Stream::configuration(properties);
	Properties* instanceBlock = properties->addSubProperties("Instance");
	if (instance)
		instance->configuration(instanceBlock);
	else
		Log::log(Log::Warning, logCategory, "Could not get robot instance configuration");
}

Eigen::Isometry3d RobotStateStream::flange_T_effector() const
{
	if (!instance)
	{
		Log::log(Log::Error, logCategory, "No instance present, can't determine flange_T_effector");
		return Eigen::Isometry3d::Identity();
	}
	return instance->flange_T_effector();
}

std::optional<Eigen::Isometry3d> RobotStateStream::flange_T_effector_nominal() const
{
	return std::nullopt;
}

std::optional<Eigen::Isometry3d> RobotStateStream::base_T_effector_current() const
{
	// The pose is computed while the item is held, so a state whose kinematics are
	// not cached yet is not queried concurrently by a publisher's listener.
	auto compute = [](const std::shared_ptr<RobotStateStreamData>& last) -> std::optional<Eigen::Isometry3d> {
		if (!last || !last->robotState)
			return std::nullopt;
		return last->robotState->base_T_effector();
	};
	if (isPublishingThread())
		return compute(m_lastData);
	std::lock_guard<std::mutex> lock(m_dataMutex);
	return compute(m_lastData);
}

bool RobotStateStream::set_flange_T_effector(const Eigen::Isometry3d& flange_T_effector, bool setNominal)
{
	if (!instance)
	{
		Log::log(Log::Error, logCategory, "No instance present, can't configure flange_T_effector");
		return false;
	}
	instance->set_flange_T_effector_override(flange_T_effector);
	if (setNominal && supportsSetting_flange_T_effector_nominal())
		return set_flange_T_effector_nominal(flange_T_effector);
	return true;
}

bool RobotStateStream::set_flange_T_effector_nominal(const Eigen::Isometry3d&)
{
	Log::log(Log::Error, logCategory,
		"This subclass of RobotStateStream declares support for setting flange_T_effector_nominal, but it does not implement "
		"set_flange_T_effector_nominal()");
	return false;
}

}  // namespace Robotics
}  // namespace Kestrova
