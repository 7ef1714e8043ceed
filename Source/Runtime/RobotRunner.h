#pragma once

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>

#include "Host/Config/Configurable.h"
#include "Host/Signals/Signal.h"
#include "Host/Threading/StoppableThread.h"
#include "Source/Runtime/MotionGeneratorBase.h"
#include "Source/Runtime/RobotControlInterfaces.h"
#include "Source/Runtime/RobotLocation.h"

namespace Kestrova {

class Properties;

namespace Robotics {

class RobotInstance;
class RobotState;

/// The base of the drivers that talk to a real robot. It holds where the robot
/// is reached (its location), the placed robot it drives, the rate limits, the
/// last state received from the robot and the record of the running motion. It
/// is the robot's "StatusInterface" and its dynamics interface with model
/// fallback. The base owns no thread: a concrete runner starts one per motion
/// through startMotionRecord, and hands every state it receives to publishState.
///
/// Threads: the concrete runner calls publishState on its own threads; the
/// stream worker reads lastState every cycle; panels on the GUI thread call
/// activeMotionGenerator and currentMotionFuture. m_lastStateMutex guards the
/// last state (held only to swap or copy the pointer, never while listeners of
/// statePublished run). m_motionMutex guards the motion record and the retired
/// motion thread; it is never held while a motion thread is joined, so a motion
/// thread may end its own record (finishMotionRecord) at any time. A motion
/// thread never destroys its own StoppableThread: the thread of a record ended
/// from it is retired and destroyed later on another thread (the next start,
/// endMotionRecord or the runner's destruction). The generator of the last
/// ended motion is kept (m_endedGenerator, under m_motionMutex) until the next
/// start or the runner's destruction.
class RobotRunner : public Configurable, public StatusInterface, public DynamicsInterfaceWithFallback
{
public:
	/// The record of one running motion.
	struct MotionData
	{
		MotionData();
		MotionData(MotionData&&) noexcept = default;
		MotionData& operator=(MotionData&&) = delete;
		/// Stops and joins the thread first, so that it never sees its promise or
		/// generator destroyed; a promise not set by then leaves broken_promise
		/// in every copy of the future.
		~MotionData();

		std::unique_ptr<MotionGeneratorBase> generator;
		/// Runs or watches the motion.
		std::unique_ptr<Threading::StoppableThread> thread;
		/// Set to the motion's outcome when it ends.
		std::promise<bool> promise;
		std::shared_future<bool> future;
		/// A Cartesian motion (some robots pick their stop command by it).
		bool cartesian = false;
	};

	/// A null location leaves the runner without one.
	RobotRunner(
		std::unique_ptr<RobotLocation> location, const std::shared_ptr<RobotInstance>& instance, const RateLimits& rateLimits);
	RobotRunner(const RobotRunner&) = delete;
	RobotRunner& operator=(const RobotRunner&) = delete;
	/// Ends a motion still recorded (stopping and joining its thread). It neither
	/// disconnects the robot nor stops it: concrete runners do that in their own
	/// destructors, before their threads can reach a destroyed object.
	~RobotRunner() override;

	/// 0: not connected; the other codes belong to the concrete runner.
	virtual int status() const = 0;
	virtual bool connect() = 0;
	virtual bool disconnect() = 0;
	/// The running motion's generator; null when no motion runs. The runner keeps
	/// a motion's generator after the motion ends, until the next motion starts
	/// or the runner is destroyed, so that a thread still sending it goals never
	/// reaches a destroyed generator.
	MotionGeneratorBase* activeMotionGenerator() override;

	bool isConnected() const { return status() != 0; }
	/// The last state given to publishState; null before the first.
	std::shared_ptr<const RobotState> lastState() const;
	/// The running motion's future; empty when no motion runs.
	std::optional<std::shared_future<bool>> currentMotionFuture() const;

	/// Stores the state as the last one and emits statePublished on the calling
	/// thread (nothing is emitted while the signal is blocked). A null state is
	/// logged and ignored.
	void publishState(std::shared_ptr<const RobotState> state);

	/// The runner's parameters, then the sub-blocks "Location" and "Instance".
	void configure(const Properties* properties) override;
	/// The runner's parameters, then the sub-blocks "Location" and "Instance",
	/// which are written (empty) also when there is no location or instance.
	void configuration(Properties* properties) const override;

	Signal<std::shared_ptr<const RobotState>> statePublished;

protected:
	/// Records a new motion, taking the generator, and starts its thread with
	/// body. The body runs on the new thread and ends the motion by calling
	/// finishMotionRecord once; a body that returns or throws without doing so
	/// leaves broken_promise in the future and the record is cleared. Refused
	/// (empty, and the generator stays with the caller) while a motion is recorded.
	std::optional<std::shared_future<bool>> startMotionRecord(
		std::unique_ptr<MotionGeneratorBase>& generator, bool cartesian, std::function<void()> body);
	/// Clears the record, releasing the generator, and then sets the motion's
	/// outcome, so that a caller woken by the future finds the motion over; meant
	/// for the motion thread itself. Nothing happens when no motion is recorded.
	void finishMotionRecord(bool outcome);
	/// Clears the record from any thread but the motion thread: stops and joins
	/// the thread, then leaves broken_promise in the future unless it was set.
	void endMotionRecord();
	/// Whether a motion is recorded, and whether it is a Cartesian one.
	bool hasMotionRecord() const;
	bool isCartesianMotion() const;

	std::shared_ptr<RobotInstance> instance;

private:
	/// Clears the record on its motion thread: the thread object is retired,
	/// not destroyed. With an outcome, the promise is set first.
	void closeRecordOnMotionThread(std::optional<bool> outcome, std::optional<unsigned long long> serial);

	std::optional<MotionData> m_motion;
	/// Identifies the recorded motion, so that a finished body never ends a later one.
	unsigned long long m_motionSerial = 0;
	std::unique_ptr<Threading::StoppableThread> m_retiredMotionThread;
	std::unique_ptr<MotionGeneratorBase> m_endedGenerator;
	mutable std::mutex m_motionMutex;
	std::shared_ptr<const RobotState> m_lastState;
	mutable std::mutex m_lastStateMutex;
};

}  // namespace Robotics
}  // namespace Kestrova
