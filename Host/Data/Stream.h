#pragma once

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>

#include "Host/Config/Configurable.h"
#include "Host/Data/Data.h"
#include "Host/Data/StreamData.h"
#include "Host/Signals/Signal.h"

namespace Kestrova {

class StreamWorker;

/// A source of data items over time (a tracker, a robot, a camera).
///
/// Life cycle: Closed → open → Open → start → Running → stop → Open → close →
/// Closed. Each stream has one worker thread that runs the life-cycle steps
/// (openImpl … closeImpl) one at a time and, while the stream runs, calls
/// doWork at the time point that the previous call asked for. Steps therefore
/// never overlap each other or a doWork call. A step requested from the worker
/// thread itself (from doWork or a listener it runs) is executed at once.
///
/// The synchronous forms wait for the step; the asynchronous forms return a
/// future that does not block in its destructor. Exceptions thrown by a step
/// reach the caller through the future (or are rethrown by the synchronous form).
///
/// Every stream class that can be the most-derived one calls close() in its own
/// destructor: the worker calls the steps and doWork through the object's
/// virtual functions, and once the most-derived destructor has returned, its
/// members are gone and the object already answers as its base. A stream that
/// is still open when a base's destructor closes it, or when ~Stream runs, is
/// reported as an error naming the class that forgot (the test programs fail
/// the running test on it).
class Stream : public Data, public Configurable
{
public:
	using Clock = std::chrono::system_clock;

	enum State
	{
		Closed = 0,
		Opening = 1,
		Open = 2,
		Starting = 3,
		Running = 4,
		Stopping = 5,
		Closing = 6
	};

	/// Answer of doWork: when to be called again, or never.
	struct WorkResult
	{
		std::optional<Clock::time_point> nextCall;

		static WorkResult callAt(Clock::time_point time) { return WorkResult{time}; }
		static WorkResult noFurtherCall() { return WorkResult{std::nullopt}; }
	};

	explicit Stream(std::string name);
	~Stream() override;

	/// Identifies the stream instance; by default the decimal text of its address.
	virtual std::string uuid() const;

	bool open();
	bool start();
	bool stop();
	bool close();
	std::future<bool> openAsync();
	std::future<bool> startAsync();
	std::future<bool> stopAsync();
	std::future<bool> closeAsync();

	/// Waits until every life-cycle step requested before this call has run, at
	/// most for the timeout: for callers that started the stream without waiting
	/// and need to know how that went. False when a step is still pending.
	bool waitForRequestedSteps(std::chrono::milliseconds timeout) const;
	/// Why the queued life-cycle step that ran last failed, as the host logged it
	/// ("Starting stream 'name' failed: reason", the reason being the last error or
	/// warning the step itself logged); empty when it succeeded or no step ran yet.
	/// Any thread.
	std::string lastStepFailure() const;

	State currentState() const;
	/// True while starting and running.
	bool isRunning() const;

	/// Every published item, on the publishing thread.
	SignalImpl<true, std::shared_ptr<const StreamData>> signalOutput;
	/// A queued life-cycle step failed (nobody may be waiting for its future:
	/// a stream is often started and handed on at once); carries lastStepFailure().
	/// Emitted on the worker thread.
	SignalImpl<true, std::string> signalStepFailed;

protected:
	virtual bool openImpl() = 0;
	virtual bool closeImpl() = 0;
	virtual bool startImpl() = 0;
	virtual bool stopImpl() = 0;
	/// Periodic work while running; the default asks for no further call.
	virtual WorkResult doWork();

	/// Emits the item on the output signal.
	void emitData(std::shared_ptr<const StreamData> data) { signalOutput.emitSignal(std::move(data)); }

private:
	friend class StreamWorker;
	/// Records the class the stream is used as (its most-derived class while no
	/// destructor runs), on the requesting thread.
	void noteUse();
	/// The error for a stream still open while a destructor other than the
	/// most-derived one closes it.
	void reportLateClose(const std::string& closingClass) const;

	std::atomic<const std::type_info*> m_usedAs{nullptr};
	std::unique_ptr<StreamWorker> m_worker;
};

}  // namespace Kestrova
