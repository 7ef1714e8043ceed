/*
 * Keeps a FIFO of tasks under one mutex: post appends and wakes a waiter, while each process
 * function pops one task at a time through runOne and runs it with the mutex released, so a task
 * may post or process again. processPending is bounded by the count at entry, drain runs until
 * empty, and processPendingFor alternates running and waiting until a deadline.
 */
#include "Host/Threading/MainThreadQueue.h"

#include <exception>
#include <string>

#include "Host/Core/Log.h"

namespace {
const char* const logCategory = "Core.Threading.MainThreadQueue";
}

namespace Kestrova {
namespace Threading {

MainThreadQueue& MainThreadQueue::instance()
{
	// Never destroyed: threads may still post while static objects are torn down.
	static MainThreadQueue* queue = new MainThreadQueue();
	return *queue;
}

void MainThreadQueue::post(std::function<void()> task)
{
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		m_tasks.push_back(std::move(task));
	}
	m_posted.notify_one();
}

std::size_t MainThreadQueue::processPending()
{
	// Counting at entry leaves tasks posted by these tasks for the next call. Stopping when runOne
	// finds nothing covers nested calls that already ran some of them. For example, with 3 queued
	// and one task posting another, 3 run and 1 stays.
	std::size_t count = pendingCount();
	std::size_t run = 0;
	while (run < count && runOne())
		++run;
	return run;
}

std::size_t MainThreadQueue::processPendingFor(std::chrono::milliseconds duration)
{
	const auto deadline = std::chrono::steady_clock::now() + duration;
	std::size_t run = 0;
	for (;;)
	{
		run += processPending();
		std::unique_lock<std::mutex> lock(m_mutex);
		const bool posted = m_posted.wait_until(lock, deadline, [this] { return !m_tasks.empty(); });
		// Tasks that keep posting must not hold the loop past its time.
		if (!posted || std::chrono::steady_clock::now() >= deadline)
			return run;
	}
}

std::size_t MainThreadQueue::drain()
{
	std::size_t run = 0;
	while (runOne())
		++run;
	return run;
}

std::size_t MainThreadQueue::pendingCount() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_tasks.size();
}

bool MainThreadQueue::runOne()
{
	std::function<void()> task;
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		if (m_tasks.empty())
			return false;
		// Moved out and popped under the lock, so the task runs unlocked and a nested runOne takes
		// the next task.
		task = std::move(m_tasks.front());
		m_tasks.pop_front();
	}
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
	return true;
}

}  // namespace Threading
}  // namespace Kestrova
