#pragma once

#include <atomic>
#include <condition_variable>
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
	Stream::State state() const { return m_state.load(); }
	std::string lastFailure() const;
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
	/// Logs and remembers the failure and tells the stream's listeners.
	void reportFailure(Step step, const std::string& reason);
	void clearFailure();
	bool doOpen();
	bool doStart();
	bool doStop();
	bool doClose();

	Stream& m_stream;
	std::atomic<Stream::State> m_state{Stream::Closed};
	std::mutex m_mutex;
	std::condition_variable m_wake;
	std::deque<Command> m_commands;
	std::optional<Stream::Clock::time_point> m_nextWork;
	bool m_quit = false;
	/// Guarded by m_failureMutex: read from any thread, written by the worker.
	mutable std::mutex m_failureMutex;
	std::string m_lastFailure;
	std::thread m_thread;
};

}  // namespace Kestrova
