#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include "Host/Core/NotCopyable.h"

namespace Kestrova {
namespace Threading {

/// The host's main-thread work queue for processes without a Qt GUI thread:
/// any thread posts, the application loop (the "main thread") runs the tasks in
/// posting order through processPending or processPendingFor.
///
/// post() may be called from any thread. The process* functions are meant for
/// one thread, the main thread; a task may post again or call them recursively
/// (the nested call goes on with the following tasks, keeping the order). The
/// mutex guards the queue only; tasks run outside it. An exception escaping a
/// task is logged at level 4 in category "Core.Threading.MainThreadQueue".
class MainThreadQueue : public Utils::NotCopyable
{
public:
	MainThreadQueue() = default;

	/// The process-wide queue used by QtHelpers::runOnMainThread without a GUI.
	static MainThreadQueue& instance();

	void post(std::function<void()> task);

	/// Runs the tasks queued at the time of the call; tasks they post wait for
	/// the next call. Returns the number of tasks run.
	std::size_t processPending();

	/// Runs tasks as they arrive until the duration has passed; returns the
	/// number run. The application loop's idle wait.
	std::size_t processPendingFor(std::chrono::milliseconds duration);

	/// Runs tasks until the queue is empty, including those posted meanwhile
	/// (tests use it to settle everything posted so far).
	std::size_t drain();

	std::size_t pendingCount() const;

private:
	/// Runs the front task if any; returns whether there was one.
	bool runOne();

	mutable std::mutex m_mutex;
	std::condition_variable m_posted;
	std::deque<std::function<void()>> m_tasks;
};

}  // namespace Threading
}  // namespace Kestrova
