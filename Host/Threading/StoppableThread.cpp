/*
 * Runs a body on a std::thread that shares a State block with the object, holding the stop and
 * running flags and a condition for waking sleeps. The thread lambda owns its own shared pointer
 * to State and publishes it in the thread-local s_currentState. That lets the static helpers find
 * their thread's state, and lets join and the destructor tell when they are called from the thread
 * itself.
 */
#include "Host/Threading/StoppableThread.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <string>

#include "Host/Core/Log.h"
#include "Host/Threading/ThreadInterrupted.h"

namespace Kestrova {
namespace Threading {

namespace {

const char* const logCategory = "Core.Threading.StoppableThread";

}  // namespace

struct StoppableThread::State
{
	std::atomic<bool> stopRequested{false};
	std::atomic<bool> running{true};
	// Only for waking sleepFor(); the flags themselves are read without it.
	std::mutex wakeMutex;
	std::condition_variable wakeCondition;
};

thread_local StoppableThread::State* StoppableThread::s_currentState = nullptr;

namespace {

void runGuarded(std::function<void()>& body)
{
	try
	{
		body();
	}
	catch (const ThreadInterrupted&)
	{
		Log::log(Log::Debug, logCategory, "Thread interrupted.");
	}
	catch (const std::exception& e)
	{
		Log::log(Log::Error, logCategory, std::string("Caught unhandled exception in thread: ") + e.what());
	}
	catch (...)
	{
		Log::log(Log::Error, logCategory, "Caught unhandled exception in thread.");
	}
}

}  // namespace

StoppableThread::StoppableThread(std::function<void()> body)
	: m_state(std::make_shared<State>())
{
	start(std::move(body));
}

StoppableThread::StoppableThread(std::function<void(StoppableThread&)> body)
	: m_state(std::make_shared<State>())
{
	// Captures this, so the body gets the object itself, which is valid only while that object
	// lives.
	start([this, body = std::move(body)] { body(*this); });
}

void StoppableThread::start(std::function<void()> body)
{
	m_thread = std::thread([state = m_state, body = std::move(body)]() mutable {
		s_currentState = state.get();
		runGuarded(body);
		// Release whatever the body captured (promises, owners) before reporting
		// the end, so that a caller who sees isRunning() == false sees that too.
		body = nullptr;
		s_currentState = nullptr;
		state->running.store(false);
	});
}

StoppableThread::~StoppableThread()
{
	requestStop();
	if (isCalledFromOwnThread())
	{
		Log::log(Log::Error, logCategory,
			"StoppableThread destroyed from its own thread; detaching it instead of joining itself. "
			"Destroy thread objects from their owner's thread.");
		// Detaching lets the joinable std::thread be destroyed without std::terminate; the
		// lambda's own State pointer keeps the flags alive.
		std::lock_guard<std::mutex> lock(m_joinMutex);
		if (m_thread.joinable())
			m_thread.detach();
		return;
	}
	join();
}

void StoppableThread::requestStop(bool wait)
{
	{
		// Storing under the wake mutex means a sleepFor that has just checked the flag cannot miss
		// this notify before it waits.
		std::lock_guard<std::mutex> lock(m_state->wakeMutex);
		m_state->stopRequested.store(true);
	}
	m_state->wakeCondition.notify_all();
	if (wait)
		join();
}

bool StoppableThread::stopRequested() const
{
	return m_state->stopRequested.load();
}

bool StoppableThread::isRunning() const
{
	return m_state->running.load();
}

void StoppableThread::join()
{
	if (isCalledFromOwnThread())
	{
		Log::log(Log::Error, logCategory, "StoppableThread::join() called from the thread itself; not waiting for it.");
		return;
	}
	std::lock_guard<std::mutex> lock(m_joinMutex);
	if (m_thread.joinable())
		m_thread.join();
}

bool StoppableThread::isStopRequested()
{
	return s_currentState && s_currentState->stopRequested.load();
}

void StoppableThread::throwIfStopRequested()
{
	if (isStopRequested())
		throw ThreadInterrupted();
}

bool StoppableThread::sleepFor(std::chrono::nanoseconds duration)
{
	State* state = s_currentState;
	if (!state)
	{
		std::this_thread::sleep_for(duration);
		return true;
	}
	std::unique_lock<std::mutex> lock(state->wakeMutex);
	// wait_for with a predicate returns the predicate's value, true when a stop was requested,
	// hence the negation; a stop requested earlier returns false at once.
	return !state->wakeCondition.wait_for(lock, duration, [state] { return state->stopRequested.load(); });
}

bool StoppableThread::isCalledFromOwnThread() const
{
	// m_state is never null, so on a thread running no body, where s_currentState is null, this is
	// false.
	return s_currentState == m_state.get();
}

}  // namespace Threading
}  // namespace Kestrova
