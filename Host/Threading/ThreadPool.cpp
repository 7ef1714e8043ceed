/*
 * Runs queued jobs on a fixed set of worker threads that share one State block with the pool. push
 * appends a job under the mutex and wakes one worker. Each worker pops jobs in queue order, runs
 * them outside the lock, then decrements the unfinished count that waitUntilFinished sleeps on.
 * shutdown sets the stopping flag and wakes every worker so the queue drains and the workers
 * return, then joins them. A thread-local pointer records which pool a thread works for, so calls
 * made from inside a job are recognised and never wait on the calling worker.
 */
#include "Host/Threading/ThreadPool.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>

#include "Host/Core/Log.h"

namespace Kestrova {
namespace Threading {

namespace {

const char* const logCategory = "Core.Threading.ThreadPool";

// Catches everything a job throws so that one failing job cannot end its worker; the loop in work
// goes on with the next job either way.
void runGuarded(std::function<void()>& job)
{
	try
	{
		job();
	}
	catch (const std::exception& e)
	{
		Log::log(Log::Error, logCategory, std::string("Caught unhandled exception in thread pool job: ") + e.what());
	}
	catch (...)
	{
		Log::log(Log::Error, logCategory, "Caught unhandled exception in thread pool job.");
	}
}

}  // namespace

// The pool and every worker lambda hold a shared_ptr to it, so it outlives the pool object when
// shutdown has to detach a worker.
struct ThreadPool::State
{
	std::mutex mutex;
	std::condition_variable jobAvailable;
	std::condition_variable allFinished;
	std::deque<std::function<void()>> queue;
	// Jobs queued or running.
	std::size_t unfinished = 0;
	// Set only by shutdown and never cleared; push refuses jobs once it is set, and workers return
	// when it is set and the queue is empty.
	bool stopping = false;

	void work()
	{
		// Marks this thread as a worker of this state so isCalledFromWorker can tell the pool's
		// own workers from other threads.
		s_workerOf = this;
		for (;;)
		{
			std::function<void()> job;
			{
				std::unique_lock<std::mutex> lock(mutex);
				// The predicate guards against spurious wakeups; because a worker returns only
				// once the queue is empty, jobs queued before shutdown still run.
				jobAvailable.wait(lock, [this] { return stopping || !queue.empty(); });
				if (queue.empty())
					return;
				job = std::move(queue.front());
				queue.pop_front();
			}
			runGuarded(job);
			// Release the job's captures before it counts as finished.
			job = nullptr;
			// unfinished drops only after the job ran and was released, so waitUntilFinished sees
			// zero only when nothing is queued or running.
			std::lock_guard<std::mutex> lock(mutex);
			if (--unfinished == 0)
				allFinished.notify_all();
		}
	}
};

thread_local const ThreadPool::State* ThreadPool::s_workerOf = nullptr;

ThreadPool::ThreadPool(std::size_t threads)
	: m_state(std::make_shared<State>())
{
	// Checked before any thread starts, so a throw leaves no worker to join.
	if (threads < 1 || threads > maxThreads)
		throw std::invalid_argument("ThreadPool: the number of threads must be between 1 and " + std::to_string(maxThreads) +
			", got " + std::to_string(threads));
	m_workers.reserve(threads);
	for (std::size_t i = 0; i < threads; ++i)
		m_workers.emplace_back([state = m_state] { state->work(); });
}

ThreadPool::~ThreadPool()
{
	shutdown();
}

std::size_t ThreadPool::threadCount() const
{
	return m_workers.size();
}

void ThreadPool::push(std::function<void()> job)
{
	{
		std::lock_guard<std::mutex> lock(m_state->mutex);
		// The check and the append share one lock, so no job can be added after shutdown has let
		// the workers drain the queue and exit.
		if (m_state->stopping)
			throw std::runtime_error("Called enqueue() on stopped ThreadPool");
		m_state->queue.push_back(std::move(job));
		// Counted at push time, so a queued job that has not started yet already keeps
		// waitUntilFinished waiting.
		++m_state->unfinished;
	}
	// Notified after the lock is released, so the woken worker does not block at once on the
	// mutex.
	m_state->jobAvailable.notify_one();
}

bool ThreadPool::waitUntilFinished(std::chrono::milliseconds timeout)
{
	// Inside a job its own job still counts as unfinished, so waiting here could never end.
	if (isCalledFromWorker())
	{
		Log::log(Log::Error, logCategory,
			"ThreadPool::waitUntilFinished() called from one of its own jobs; it would wait for itself.");
		return false;
	}
	std::unique_lock<std::mutex> lock(m_state->mutex);
	auto finished = [this] { return m_state->unfinished == 0; };
	if (timeout.count() == 0)
	{
		m_state->allFinished.wait(lock, finished);
		return true;
	}
	return m_state->allFinished.wait_for(lock, timeout, finished);
}

void ThreadPool::shutdown()
{
	const bool fromWorker = isCalledFromWorker();
	std::deque<std::function<void()>> dropped;
	{
		std::lock_guard<std::mutex> lock(m_state->mutex);
		m_state->stopping = true;
		if (fromWorker)
		{
			// The jobs may use what the pool's owner is about to destroy; with our
			// worker detached nothing would wait for them.
			dropped.swap(m_state->queue);
			// Keeps unfinished equal to the jobs still queued or running once the dropped ones are
			// gone.
			m_state->unfinished -= dropped.size();
		}
	}
	m_state->jobAvailable.notify_all();
	if (fromWorker)
		Log::log(Log::Error, logCategory,
			"ThreadPool shut down from one of its own jobs; dropped " + std::to_string(dropped.size()) +
				" queued job(s). Release thread pools from their owner's thread.");
	// The dropped jobs and their captures are destroyed here, outside the mutex.
	dropped.clear();
	for (auto& worker : m_workers)
	{
		// Workers that were already joined or detached are skipped, which makes a second call,
		// such as the destructor after an explicit shutdown, do nothing.
		if (!worker.joinable())
			continue;
		// A thread cannot join itself, so the calling worker is detached instead; it finishes its
		// current job, finds the queue empty and returns.
		if (worker.get_id() == std::this_thread::get_id())
			worker.detach();
		else
			worker.join();
	}
}

bool ThreadPool::isCalledFromWorker() const
{
	return s_workerOf == m_state.get();
}

}  // namespace Threading
}  // namespace Kestrova
