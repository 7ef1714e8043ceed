/*
 * Builds the pair a caller uses to post a task to the main thread: a wrapper that runs the task,
 * logs any exception escaping it, then marks a shared Completion finished, and a command that
 * reads or waits on that Completion from any thread. Both hold the Completion by shared pointer,
 * so either may be destroyed first.
 */
#include "Host/Threading/MainThreadCommand.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>

#include "Host/Core/Log.h"

namespace Kestrova {
namespace QtHelpers {

struct MainThreadCommand::Completion
{
	std::mutex mutex;
	std::condition_variable finishedCondition;
	bool finished = false;

	void markFinished()
	{
		{
			std::lock_guard<std::mutex> lock(mutex);
			finished = true;
		}
		// Notifying after the lock is released keeps woken waiters from blocking again at once on
		// the mutex.
		finishedCondition.notify_all();
	}
};

namespace {

const char* const logCategory = "Core.Threading.MainThread";

void runGuarded(const std::function<void()>& task)
{
	try
	{
		task();
	}
	catch (const std::exception& e)
	{
		Log::log(Log::Error, logCategory, std::string("Caught unhandled exception in main-thread task: ") + e.what());
	}
	catch (...)
	{
		Log::log(Log::Error, logCategory, "Caught unhandled exception in main-thread task.");
	}
}

}  // namespace

MainThreadCommand::Posting MainThreadCommand::prepare(std::function<void()> task)
{
	auto completion = std::make_shared<Completion>();
	Posting posting;
	posting.command.reset(new MainThreadCommand(completion));
	// The wrapper captures the Completion, not the command, so it still runs and marks finished
	// after the caller dropped the command.
	posting.wrappedTask = [completion, task = std::move(task)] {
		runGuarded(task);
		completion->markFinished();
	};
	return posting;
}

MainThreadCommand::MainThreadCommand(std::shared_ptr<Completion> completion)
	: m_completion(std::move(completion))
{}

bool MainThreadCommand::isFinished() const
{
	std::lock_guard<std::mutex> lock(m_completion->mutex);
	return m_completion->finished;
}

bool MainThreadCommand::waitFor(std::chrono::milliseconds timeout) const
{
	std::unique_lock<std::mutex> lock(m_completion->mutex);
	// The predicate covers spurious wakeups and returns at once when the task finished before the
	// call; on timeout, wait_for returns the flag as it is then.
	return m_completion->finishedCondition.wait_for(lock, timeout, [this] { return m_completion->finished; });
}

}  // namespace QtHelpers
}  // namespace Kestrova
