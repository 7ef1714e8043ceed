#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "Host/Data/Stream.h"

namespace Kestrova {

/// The thread that runs one stream's life-cycle steps and its periodic work.
///
/// Commands are queued by any thread under m_mutex and executed in order on the
/// worker thread; doWork runs on the same thread whenever no command is
/// waiting and its requested time has come. The state is atomic so that
/// readers on other threads never lock.
class StreamWorker
{
public:
	enum class Step
	{
		Open,
		Start,
		Stop,
		Close
	};

	explicit StreamWorker(Stream& stream);
	~StreamWorker();
	StreamWorker(const StreamWorker&) = delete;
	StreamWorker& operator=(const StreamWorker&) = delete;

	std::future<bool> request(Step step);
	/// See Stream::waitForRequestedSteps and Stream::lastStepFailure.
	bool waitForRequestedSteps(std::chrono::milliseconds timeout);
	std::string lastStepFailure();
	Stream::State state() const { return m_state.load(); }
	bool isWorkerThread() const { return std::this_thread::get_id() == m_thread.get_id(); }
	/// Ends the thread after the command in progress; queued steps fail.
	void shutdown();

private:
	struct Command
	{
		Step step;
		std::promise<bool> promise;
	};

	void run();
	bool execute(Step step);
	/// Logs the failure and returns the logged text.
	std::string reportFailure(Step step, const std::string& reason);
	bool doOpen();
	bool doStart();
	bool doStop();
	bool doClose();

	Stream& m_stream;
	std::atomic<Stream::State> m_state{Stream::Closed};
	std::mutex m_mutex;
	std::condition_variable m_wake;
	std::deque<Command> m_commands;
	/// Queued steps so far and those that have run (or failed at shutdown);
	/// m_stepFinished wakes waiters when the second grows.
	uint64_t m_requestedSteps = 0;
	uint64_t m_finishedSteps = 0;
	std::condition_variable m_stepFinished;
	std::string m_lastStepFailure;
	std::optional<Stream::Clock::time_point> m_nextWork;
	bool m_quit = false;
	std::thread m_thread;
};

}  // namespace Kestrova
