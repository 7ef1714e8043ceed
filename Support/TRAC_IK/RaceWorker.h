#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace TRAC_IK {

/// A thread kept for the life of a solver, so that a solve does not pay for
/// starting one: it runs one handed-over job at a time.
///
/// Threads: start() and finish() are called by the solver's caller, one call
/// pair at a time; the job runs on the worker thread. m_mutex guards m_job,
/// m_busy and m_quit; m_changed signals both directions.
class RaceWorker
{
public:
	RaceWorker();
	~RaceWorker();
	RaceWorker(const RaceWorker&) = delete;
	RaceWorker& operator=(const RaceWorker&) = delete;

	/// Hands a job to the worker. The job must stay valid until finish() returns.
	void start(std::function<void()> job);
	/// Returns once the job has run to its end, or withdraws it if the worker
	/// has not picked it up yet (the caller makes the job end quickly first).
	void finish();

private:
	void run();

	std::mutex m_mutex;
	std::condition_variable m_changed;
	std::function<void()> m_job;
	bool m_busy = false;
	bool m_quit = false;
	std::thread m_thread;
};

}  // namespace TRAC_IK
