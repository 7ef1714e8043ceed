#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "Host/Core/NotCopyable.h"

namespace Kestrova {
namespace Threading {

/// A thread that runs one body, started at construction, and that can be asked
/// to stop. The body polls for the request (isStopRequested, sleepFor) or leaves
/// through throwIfStopRequested; nothing interrupts it forcibly.
///
/// The body runs on the new thread; every member may be called from any thread.
/// The flags are atomics in a state block shared with the running thread, so the
/// thread never touches this object after its body has returned: the object may
/// outlive its finished body, and a body that destroys its own StoppableThread
/// (the destructor then detaches instead of joining itself) keeps running safely.
/// The join mutex serialises join() and the destructor's join or detach.
///
/// An exception escaping the body ends the thread and is logged in category
/// "Core.Threading.StoppableThread": ThreadInterrupted at level 1, everything else
/// at level 4. It never reaches std::terminate.
class StoppableThread : public Utils::NotCopyable
{
public:
	/// Starts body on a new thread; the running flag is already true on return.
	explicit StoppableThread(std::function<void()> body);
	/// As above; the body receives this object, e.g. to poll its own stop request.
	explicit StoppableThread(std::function<void(StoppableThread&)> body);

	/// Requests a stop and waits for the body to end, unless called from the
	/// thread itself (then it logs and returns without waiting).
	~StoppableThread();

	/// Asks the body to stop; with wait, also waits for it to end (as join()).
	void requestStop(bool wait = false);

	/// Whether a stop was requested of this thread; for owners and other threads.
	bool stopRequested() const;

	/// True from construction until the body has returned or thrown.
	bool isRunning() const;

	/// Waits for the body to end. Called from the thread itself it logs and
	/// returns at once instead of deadlocking.
	void join();

	/// Whether a stop was requested of the StoppableThread running the calling
	/// thread; false on any other thread. Meant for use inside a body.
	static bool isStopRequested();

	/// Throws ThreadInterrupted when isStopRequested() is true.
	static void throwIfStopRequested();

	/// Sleeps on the calling thread for the given time, waking early when a stop
	/// of the StoppableThread running it is requested. Returns false when a stop
	/// was requested, true when the whole time elapsed.
	static bool sleepFor(std::chrono::nanoseconds duration);

private:
	struct State;

	void start(std::function<void()> body);
	bool isCalledFromOwnThread() const;

	// The state of the StoppableThread whose body runs on the calling thread.
	static thread_local State* s_currentState;

	std::shared_ptr<State> m_state;
	std::mutex m_joinMutex;
	std::thread m_thread;
};

}  // namespace Threading
}  // namespace Kestrova
