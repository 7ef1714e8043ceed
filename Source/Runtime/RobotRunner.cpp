/*
 * Runs at most one motion at a time for a robot and keeps the state it last published. A motion
 * record holds the generator, a Cartesian flag, a promise whose shared future callers wait on, and
 * a StoppableThread running the body. startMotionRecord creates the record; finishMotionRecord,
 * the body's own end, or endMotionRecord closes it. A closed record's thread and generator are
 * parked and destroyed by the next start or close, outside m_motionMutex, because closing can run
 * on that very thread.
 */
#include "Source/Runtime/RobotRunner.h"

#include "Host/Config/Properties.h"
#include "Host/Core/Log.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/Runtime/RobotState.h"

namespace Kestrova {
namespace Robotics {

namespace {

const char* const logCategory = "RobotRunner";

}  // namespace

// The future is made from the promise at construction, so every copy handed out shares one state.
RobotRunner::MotionData::MotionData()
	: future(promise.get_future().share())
{}

// Asks the body to stop before the thread object is destroyed.
RobotRunner::MotionData::~MotionData()
{
	if (thread)
	{
		thread->requestStop();
		thread.reset();
	}
}

RobotRunner::RobotRunner(
	std::unique_ptr<RobotLocation> location, const std::shared_ptr<RobotInstance>& instance, const RateLimits& rateLimits)
	: instance(instance)
{
	this->rateLimits = rateLimits;
	// A null location is skipped, so configure later logs a warning instead of configuring one.
	if (location)
		updateRobotLocation(std::move(location));
}

// Ends any running record, so no motion outlives the runner's members.
RobotRunner::~RobotRunner()
{
	endMotionRecord();
}

MotionGeneratorBase* RobotRunner::activeMotionGenerator()
{
	std::lock_guard<std::mutex> lock(m_motionMutex);
	// Null when no record exists; the pointer is read under the lock.
	return m_motion ? m_motion->generator.get() : nullptr;
}

std::shared_ptr<const RobotState> RobotRunner::lastState() const
{
	std::lock_guard<std::mutex> lock(m_lastStateMutex);
	return m_lastState;
}

std::optional<std::shared_future<bool>> RobotRunner::currentMotionFuture() const
{
	std::lock_guard<std::mutex> lock(m_motionMutex);
	if (!m_motion)
		return std::nullopt;
	// It resolves to the outcome given to finishMotionRecord. A record closed without one destroys
	// its promise unset, so get throws std::future_error with broken_promise.
	return m_motion->future;
}

// A null state is logged and dropped, so lastState keeps the previous value. The signal runs after
// the lock is released.
void RobotRunner::publishState(std::shared_ptr<const RobotState> state)
{
	if (!state)
	{
		Log::log(Log::Error, "", "Invalid state to publish");
		return;
	}
	{
		std::lock_guard<std::mutex> lock(m_lastStateMutex);
		m_lastState = state;
	}
	statePublished.emitSignal(std::move(state));
}

// Unlike RobotInstance, a null block returns before the base class is configured.
void RobotRunner::configure(const Properties* properties)
{
	if (!properties)
		return;
	Configurable::configure(properties);
	if (const Properties* locationBlock = properties->subProperties("Location"))
	{
		if (location)
			location->configure(locationBlock);
		else
			Log::log(Log::Warning, logCategory, "Could not configure robot location");
	}
	if (const Properties* instanceBlock = properties->subProperties("Instance"))
	{
		if (instance)
			instance->configure(instanceBlock);
		else
			Log::log(Log::Warning, logCategory, "Could not configure robot instance");
	}
}

void RobotRunner::configuration(Properties* properties) const
{
	if (!properties)
		return;
	Configurable::configuration(properties);
	// Both blocks are added even when their owner is missing, so the structure of the output stays
	// the same.
	Properties* locationBlock = properties->addSubProperties("Location");
	if (location)
		location->configuration(locationBlock);
	else
		Log::log(Log::Warning, logCategory, "Could not get robot location configuration");
	Properties* instanceBlock = properties->addSubProperties("Instance");
	if (instance)
		instance->configuration(instanceBlock);
	else
		Log::log(Log::Warning, logCategory, "Could not get robot instance configuration");
}

// Returns empty, leaving the caller's generator in place, while a record exists. Otherwise it
// takes the generator and returns the new record's future.
std::optional<std::shared_future<bool>> RobotRunner::startMotionRecord(
	std::unique_ptr<MotionGeneratorBase>& generator, bool cartesian, std::function<void()> body)
{
	// Declared before the lock, so that the previous motion's thread is joined and
	// its generator destroyed after it is released.
	std::unique_ptr<Threading::StoppableThread> retired;
	std::unique_ptr<MotionGeneratorBase> previousGenerator;
	std::lock_guard<std::mutex> lock(m_motionMutex);
	if (m_motion)
		return std::nullopt;
	retired = std::move(m_retiredMotionThread);
	previousGenerator = std::move(m_endedGenerator);
	m_motion.emplace();
	m_motion->generator = std::move(generator);
	m_motion->cartesian = cartesian;
	// Each record gets a new serial, so a thread of an earlier motion that closes late cannot end
	// a newer record.
	const unsigned long long serial = ++m_motionSerial;
	// The body cannot reach the record before this function releases the lock.
	m_motion->thread = std::make_unique<Threading::StoppableThread>([this, serial, body = std::move(body)]() {
		try
		{
			body();
		}
		catch (...)
		{
			// On an exception the record is closed without an outcome, and the exception is
			// rethrown on the motion thread.
			closeRecordOnMotionThread(std::nullopt, serial);
			throw;
		}
		closeRecordOnMotionThread(std::nullopt, serial);
	});
	return m_motion->future;
}

// Passing no serial closes whatever record is current, so it works from any thread, not just the
// motion's own.
void RobotRunner::finishMotionRecord(bool outcome)
{
	closeRecordOnMotionThread(outcome, std::nullopt);
}

void RobotRunner::closeRecordOnMotionThread(std::optional<bool> outcome, std::optional<unsigned long long> serial)
{
	// Destroyed on leaving, after the lock is released: the ended record, the
	// generator of the motion before, then the thread retired before (never the
	// calling one, which retires only itself).
	std::unique_ptr<Threading::StoppableThread> previouslyRetired;
	std::unique_ptr<MotionGeneratorBase> previouslyEnded;
	std::optional<MotionData> ended;
	{
		std::lock_guard<std::mutex> lock(m_motionMutex);
		// Returns without effect when no record exists or the serial belongs to an older motion.
		if (!m_motion || (serial && *serial != m_motionSerial))
			return;
		previouslyRetired = std::move(m_retiredMotionThread);
		m_retiredMotionThread = std::move(m_motion->thread);
		previouslyEnded = std::move(m_endedGenerator);
		m_endedGenerator = std::move(m_motion->generator);
		ended.emplace(std::move(*m_motion));
		m_motion.reset();
	}
	// A waiter woken by the outcome finds the motion over: no record.
	if (outcome)
		ended->promise.set_value(*outcome);
}

// Unlike a close, the record's thread is destroyed here together with the record rather than
// parked, and the promise is dropped without an outcome.
void RobotRunner::endMotionRecord()
{
	std::unique_ptr<Threading::StoppableThread> retired;
	std::unique_ptr<MotionGeneratorBase> previouslyEnded;
	std::optional<MotionData> ended;
	{
		std::lock_guard<std::mutex> lock(m_motionMutex);
		retired = std::move(m_retiredMotionThread);
		if (m_motion)
		{
			previouslyEnded = std::move(m_endedGenerator);
			m_endedGenerator = std::move(m_motion->generator);
			ended.emplace(std::move(*m_motion));
			m_motion.reset();
		}
	}
	// The record goes first, so its thread is asked to stop before the parked thread of an earlier
	// motion is destroyed.
	ended.reset();
	retired.reset();
}

bool RobotRunner::hasMotionRecord() const
{
	std::lock_guard<std::mutex> lock(m_motionMutex);
	return m_motion.has_value();
}

bool RobotRunner::isCartesianMotion() const
{
	std::lock_guard<std::mutex> lock(m_motionMutex);
	// False when no record exists.
	return m_motion && m_motion->cartesian;
}

}  // namespace Robotics
}  // namespace Kestrova
