/*
 * Runs one stream's life-cycle steps and periodic work on a dedicated thread. request queues a
 * step with a promise under m_mutex and wakes the thread. run takes queued steps first, in order,
 * and otherwise calls doWork once its requested time has passed. Counters of requested and
 * finished steps let callers wait for everything queued so far, and shutdown stops the loop and
 * fails whatever is left.
 */
#include "Host/Data/StreamWorker.h"

#include "Host/Core/Log.h"
#include "Host/Core/ThreadProblems.h"

namespace {
const char* const logCategory = "Stream";
}

namespace Kestrova {

StreamWorker::StreamWorker(Stream& stream)
	: m_stream(stream)
	, m_thread([this] { run(); })
{}

StreamWorker::~StreamWorker()
{
	shutdown();
}

void StreamWorker::shutdown()
{
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		m_quit = true;
	}
	m_wake.notify_all();
	// Joining from the worker thread itself would deadlock, so in that case the thread is detached
	// instead.
	if (m_thread.joinable())
	{
		if (isWorkerThread())
			m_thread.detach();
		else
			m_thread.join();
	}
	// Steps that never ran report failure instead of leaving their callers waiting.
	std::lock_guard<std::mutex> lock(m_mutex);
	for (auto& command : m_commands)
		command.promise.set_value(false);
	// Failed steps are counted as finished so that callers of waitForRequestedSteps are released
	// too.
	m_finishedSteps += m_commands.size();
	m_commands.clear();
	m_stepFinished.notify_all();
}

bool StreamWorker::waitForRequestedSteps(std::chrono::milliseconds timeout)
{
	std::unique_lock<std::mutex> lock(m_mutex);
	// The count is a snapshot, so steps requested after this call are not waited for. Example:
	// with 3 requested and 2 finished, the call waits for the third only.
	const uint64_t requested = m_requestedSteps;
	return m_stepFinished.wait_for(lock, timeout, [&] { return m_finishedSteps >= requested; });
}

std::string StreamWorker::lastStepFailure()
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_lastStepFailure;
}

std::future<bool> StreamWorker::request(Step step)
{
	std::promise<bool> promise;
	std::future<bool> future = promise.get_future();
	// A step requested from the worker thread runs inline; queueing it would leave the thread
	// waiting on itself.
	if (isWorkerThread())
	{
		try
		{
			promise.set_value(execute(step));
		}
		catch (...)
		{
			promise.set_exception(std::current_exception());
		}
		return future;
	}
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		// After shutdown nothing would run the command, so the future fails at once.
		if (m_quit)
		{
			promise.set_value(false);
			return future;
		}
		m_commands.push_back(Command{step, std::move(promise)});
		++m_requestedSteps;
	}
	m_wake.notify_all();
	return future;
}

void StreamWorker::run()
{
	std::unique_lock<std::mutex> lock(m_mutex);
	while (!m_quit)
	{
		if (!m_commands.empty())
		{
			Command command = std::move(m_commands.front());
			m_commands.pop_front();
			lock.unlock();
			bool done = false;
			std::string failure;
			std::exception_ptr error;
			try
			{
				// The step's own error lines say why it failed; the host's line repeats the last.
				const Log::ThreadProblems problems;
				done = execute(command.step);
				if (!done)
					failure = reportFailure(command.step, problems.latest());
			}
			catch (const std::exception& e)
			{
				failure = reportFailure(command.step, e.what());
				error = std::current_exception();
			}
			catch (...)
			{
				failure = reportFailure(command.step, "unknown exception");
				error = std::current_exception();
			}
			// The outcome is recorded before the caller's future is ready, so a
			// caller that waited on it sees the failure too.
			lock.lock();
			m_lastStepFailure = failure;
			++m_finishedSteps;
			m_stepFinished.notify_all();
			lock.unlock();
			if (!failure.empty())
				m_stream.signalStepFailed.emitSignal(failure);
			if (error)
				command.promise.set_exception(error);
			else
				command.promise.set_value(done);
			lock.lock();
			continue;
		}
		// Steps always take priority over doWork: this point is reached only when the queue is
		// empty.
		bool running = m_state.load() == Stream::Running;
		if (running && m_nextWork && Stream::Clock::now() >= *m_nextWork)
		{
			lock.unlock();
			// If doWork throws, result keeps its empty nextCall, so no further doWork call is
			// scheduled until the next start.
			Stream::WorkResult result;
			try
			{
				result = m_stream.doWork();
			}
			catch (const std::exception& e)
			{
				Log::log(Log::Error, logCategory, "doWork of stream '" + m_stream.name() + "' failed: " + e.what());
			}
			lock.lock();
			// A step run inline from doWork may have stopped the stream; in that case the schedule
			// stays as that step left it.
			if (m_state.load() == Stream::Running)
				m_nextWork = result.nextCall;
			continue;
		}
		if (running && m_nextWork)
			m_wake.wait_until(lock, *m_nextWork);
		else
			m_wake.wait(lock);
	}
}

// Callers of the asynchronous forms often do not wait for the result (a robot
// stream is started and handed to the data model at once), so the host reports
// every step that fails.
std::string StreamWorker::reportFailure(Step step, const std::string& reason)
{
	// Indexed by the Step value; the order Open, Start, Stop, Close matches these names.
	static const char* const names[] = {"Opening", "Starting", "Stopping", "Closing"};
	std::string text = std::string(names[static_cast<int>(step)]) + " stream '" + m_stream.name() + "' failed";
	if (!reason.empty())
		text += ": " + reason;
	Log::log(Log::Error, logCategory, text);
	return text;
}

bool StreamWorker::execute(Step step)
{
	switch (step)
	{
		case Step::Open: return doOpen();
		case Step::Start: return doStart();
		case Step::Stop: return doStop();
		case Step::Close: return doClose();
	}
	return false;
}

bool StreamWorker::doOpen()
{
	Stream::State current = m_state.load();
	if (current == Stream::Open || current == Stream::Running)
		return true;
	m_state = Stream::Opening;
	bool ok = false;
	try
	{
		ok = m_stream.openImpl();
	}
	catch (...)
	{
		m_state = Stream::Closed;
		throw;
	}
	m_state = ok ? Stream::Open : Stream::Closed;
	return ok;
}

bool StreamWorker::doStart()
{
	Stream::State current = m_state.load();
	if (current == Stream::Running)
		return true;
	// Starting a closed stream opens it first, and a failed open fails the start.
	if (current == Stream::Closed && !doOpen())
		return false;
	m_state = Stream::Starting;
	bool ok = false;
	try
	{
		ok = m_stream.startImpl();
	}
	catch (...)
	{
		m_state = Stream::Open;
		throw;
	}
	// The state and the next-work time change together under the lock, so run never sees Running
	// without a schedule; the first doWork is due at once.
	std::lock_guard<std::mutex> lock(m_mutex);
	m_state = ok ? Stream::Running : Stream::Open;
	m_nextWork = ok ? std::optional<Stream::Clock::time_point>(Stream::Clock::now()) : std::nullopt;
	return ok;
}

bool StreamWorker::doStop()
{
	if (m_state.load() != Stream::Running)
		return true;
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		// The schedule is cleared together with the state, so no doWork call is pending once the
		// stream leaves Running.
		m_state = Stream::Stopping;
		m_nextWork.reset();
	}
	bool ok = false;
	try
	{
		ok = m_stream.stopImpl();
	}
	catch (...)
	{
		m_state = Stream::Open;
		throw;
	}
	m_state = Stream::Open;
	return ok;
}

bool StreamWorker::doClose()
{
	if (m_state.load() == Stream::Closed)
		return true;
	// A running stream is stopped before closeImpl; the result of the stop does not affect the
	// result of the close.
	if (m_state.load() == Stream::Running)
		doStop();
	m_state = Stream::Closing;
	bool ok = false;
	try
	{
		ok = m_stream.closeImpl();
	}
	catch (...)
	{
		m_state = Stream::Closed;
		throw;
	}
	m_state = Stream::Closed;
	return ok;
}

}  // namespace Kestrova
