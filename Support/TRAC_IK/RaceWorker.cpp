/*
 * Runs jobs on one background thread: start() hands over a job, finish() waits until the worker is
 * idle, and the destructor stops and joins the thread.
 */
#include "Support/TRAC_IK/RaceWorker.h"

#include <utility>

namespace TRAC_IK {

RaceWorker::RaceWorker()
	: m_thread(&RaceWorker::run, this)
{}

RaceWorker::~RaceWorker()
{
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		m_quit = true;
	}
	m_changed.notify_all();
	m_thread.join();
}

void RaceWorker::start(std::function<void()> job)
{
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		m_job = std::move(job);
	}
	m_changed.notify_all();
}

void RaceWorker::finish()
{
	std::unique_lock<std::mutex> lock(m_mutex);
	// A job not yet picked up is dropped, so finish() waits only for one already running.
	m_job = nullptr;
	m_changed.wait(lock, [this] { return !m_busy; });
}

void RaceWorker::run()
{
	std::unique_lock<std::mutex> lock(m_mutex);
	while (true)
	{
		m_changed.wait(lock, [this] { return m_quit || m_job; });
		// Quit is checked first, so a job still waiting at destruction never runs.
		if (m_quit)
			return;
		std::function<void()> job = std::move(m_job);
		m_job = nullptr;
		m_busy = true;
		// Unlocked while the job runs so start() and finish() do not block on it.
		lock.unlock();
		job();
		lock.lock();
		m_busy = false;
		m_changed.notify_all();
	}
}

}  // namespace TRAC_IK
