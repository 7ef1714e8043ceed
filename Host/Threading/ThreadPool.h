#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "Host/Core/NotCopyable.h"

namespace Kestrova {
namespace Threading {

/// A fixed number of worker threads running queued jobs in queue order.
///
/// Any thread may enqueue; the workers run the jobs. The queue, the count of
/// unfinished jobs and the stopping flag live in a state block shared with the
/// workers and guarded by its mutex; jobs run outside it.
///
/// Shutting down (shutdown() or the destructor) stops accepting jobs, lets the
/// workers finish every job already queued, then joins them: callers that queued
/// work get their callbacks and futures. Destroyed from one of its own workers
/// (a job releasing the pool's owner), the pool cannot wait for that worker: it
/// drops the jobs not yet started, joins the other workers, detaches its own and
/// logs the event.
///
/// An exception escaping a job is logged at level 4 in category
/// "Core.Threading.ThreadPool" and the worker goes on with the next job. A job
/// releases its task and callback (and what they captured) before it counts as
/// finished for waitUntilFinished.
///
/// enqueue and enqueueSignaled throw std::runtime_error "Called enqueue() on
/// stopped ThreadPool" once shutting down has begun.
class ThreadPool : public Utils::NotCopyable
{
public:
	/// Starts the workers. threads must be between 1 and maxThreads.
	explicit ThreadPool(std::size_t threads);
	~ThreadPool();

	static constexpr std::size_t maxThreads = 1024;

	std::size_t threadCount() const;

	/// Queues task(args...) with copies of the arguments. An exception thrown by
	/// the task is stored in the returned future.
	template <typename Task, typename... Args>
	auto enqueue(Task&& task, Args&&... args)
	{
		auto bound = bind(std::forward<Task>(task), std::forward<Args>(args)...);
		using Result = std::invoke_result_t<decltype(bound)&>;
		auto packaged = std::make_shared<std::packaged_task<Result()>>(std::move(bound));
		auto future = packaged->get_future();
		push([packaged] { (*packaged)(); });
		return future;
	}

	/// Queues task(args...) with copies of the arguments; the worker that runs it
	/// then calls signal(result), or signal() for a task returning void. When the
	/// task throws, signal is not called and the exception is logged.
	template <typename SignalFn, typename Task, typename... Args>
	void enqueueSignaled(SignalFn&& signal, Task&& task, Args&&... args)
	{
		auto bound = bind(std::forward<Task>(task), std::forward<Args>(args)...);
		using Result = std::invoke_result_t<decltype(bound)&>;
		auto packaged = std::make_shared<std::packaged_task<Result()>>(std::move(bound));
		push([packaged, signal = std::forward<SignalFn>(signal)]() mutable {
			(*packaged)();
			auto future = packaged->get_future();
			if constexpr (std::is_void_v<Result>)
			{
				future.get();
				signal();
			}
			else
				signal(future.get());
		});
	}

	/// Waits until no job is queued or running, at most timeout (zero: no limit;
	/// negative: no wait, only the check).
	/// Returns whether that point was reached. Called from one of the pool's own
	/// workers it cannot succeed and returns false at once.
	bool waitUntilFinished(std::chrono::milliseconds timeout);

	/// Stops accepting jobs, finishes the queued ones and joins the workers (see
	/// the class comment for a call from a worker). Later calls do nothing.
	/// Called by the owner, like the destructor; not concurrently with itself.
	void shutdown();

private:
	struct State;

	template <typename Task, typename... Args>
	static auto bind(Task&& task, Args&&... args)
	{
		return [task = std::forward<Task>(task), arguments = std::make_tuple(std::forward<Args>(args)...)]() mutable {
			return std::apply(task, std::move(arguments));
		};
	}

	/// Appends a job and wakes one worker; throws std::runtime_error once stopped.
	void push(std::function<void()> job);
	bool isCalledFromWorker() const;

	// The state of the pool whose worker is the calling thread.
	static thread_local const State* s_workerOf;

	std::shared_ptr<State> m_state;
	std::vector<std::thread> m_workers;
};

}  // namespace Threading
}  // namespace Kestrova
