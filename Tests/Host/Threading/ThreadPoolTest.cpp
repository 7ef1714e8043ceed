/*
 * Tests ThreadPool. enqueue returns a std::future holding the task's result or exception.
 * enqueueSignaled passes the task's result, or nothing for a void task, to a callback and logs
 * whatever escapes. Arguments are captured at enqueue time, and waitUntilFinished waits, within a
 * timeout, until queued and running jobs are done. Shutdown and destruction finish queued jobs and
 * then refuse new ones with std::runtime_error. Gate holds a worker inside a job so the tests can
 * observe intermediate states; the last tests cover calls made from a pool's own jobs and the
 * thread-count limits.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Host/Core/Log.h"
#include "Host/Threading/ThreadPool.h"

using namespace Kestrova;
using Threading::ThreadPool;
using namespace std::chrono_literals;

namespace {

const char* const poolCategory = "Core.Threading.ThreadPool";

/// Holds pool workers until opened, to make queue states observable.
class Gate
{
public:
	// May be called only once, because a second set_value on a std::promise throws.
	void open() { m_promise.set_value(); }
	void wait() const { m_future.wait(); }

private:
	std::promise<void> m_promise;
	// Declared after m_promise, because members are initialised in declaration order; this line
	// reads that promise. The shared_future lets any number of jobs wait on one open.
	std::shared_future<void> m_future = m_promise.get_future().share();
};

}  // namespace

TEST(ThreadPool, EnqueueDeliversEveryResultWithCopiedArguments)
{
	ThreadPool pool(4);
	EXPECT_EQ(pool.threadCount(), 4u);
	std::vector<std::future<std::string>> futures;
	std::string text = "job";
	for (int i = 0; i < 100; ++i)
	{
		futures.push_back(pool.enqueue([](const std::string& prefix, int n) { return prefix + std::to_string(n); }, text, i));
		// text changes right after each enqueue, yet result 0 still reads "job", so enqueue must
		// have copied the argument at the call.
		text = "changed";
	}
	for (int i = 0; i < 100; ++i)
		EXPECT_EQ(futures[i].get(), (i == 0 ? "job" : "changed") + std::to_string(i));

	// A move-only argument has to be moved into the job, since it cannot be copied.
	auto moveOnly = pool.enqueue([](std::unique_ptr<int> value) { return *value * 2; }, std::make_unique<int>(21));
	EXPECT_EQ(moveOnly.get(), 42);
}

TEST(ThreadPool, EnqueueKeepsTheTaskExceptionInItsFuture)
{
	Log::ScopedCapture capture(Log::Debug);
	ThreadPool pool(1);
	// The exception is kept in the future, not logged, which the count of "exception" lines at the
	// end confirms.
	auto failing = pool.enqueue([]() -> int { throw std::logic_error("bad input"); });
	auto next = pool.enqueue([] { return 7; });
	// Settled first: the exception's last owner must not be the worker while this
	// thread reads it, since ThreadSanitizer cannot see libstdc++'s exception
	// reference count and would report the worker's release as a race.
	ASSERT_TRUE(pool.waitUntilFinished(0ms));
	EXPECT_THROW(
		{
			try
			{
				failing.get();
			}
			catch (const std::logic_error& e)
			{
				EXPECT_STREQ(e.what(), "bad input");
				// Rethrown so that EXPECT_THROW still sees the type once the message has been
				// checked.
				throw;
			}
		},
		std::logic_error);
	EXPECT_EQ(next.get(), 7);
	EXPECT_EQ(capture->countContaining("exception"), 0u);
}

TEST(ThreadPool, OneWorkerRunsSignaledJobsInOrderOnItsOwnThreadOneAtATime)
{
	ThreadPool pool(1);
	std::mutex mutex;
	std::vector<int> results;
	std::set<std::thread::id> threads;
	std::atomic<int> inside{0};
	std::atomic<bool> overlapped{false};
	std::vector<int> values(50);
	for (int i = 0; i < 50; ++i)
	{
		values[i] = i;
		pool.enqueueSignaled(
			[&](int result) {
				std::lock_guard<std::mutex> lock(mutex);
				results.push_back(result);
				threads.insert(std::this_thread::get_id());
			},
			[&](int value) {
				// inside counts the tasks running at the same moment; a second entry marks an
				// overlap, which a single worker must never produce.
				if (inside.fetch_add(1) != 0)
					overlapped = true;
				std::this_thread::yield();
				inside.fetch_sub(1);
				return value * value;
			},
			values[i]);
		// Overwritten after enqueue, so results of i*i show the worker used the copies taken at
		// enqueue.
		values[i] = -1;
	}
	ASSERT_TRUE(pool.waitUntilFinished(0ms));
	std::lock_guard<std::mutex> lock(mutex);
	ASSERT_EQ(results.size(), 50u);
	for (int i = 0; i < 50; ++i)
		EXPECT_EQ(results[i], i * i);
	EXPECT_FALSE(overlapped);
	// Every callback ran on the same single thread, and that thread is not the test thread.
	ASSERT_EQ(threads.size(), 1u);
	EXPECT_NE(*threads.begin(), std::this_thread::get_id());
}

TEST(ThreadPool, SignaledVoidTaskCallsTheSignalWithoutArguments)
{
	ThreadPool pool(2);
	std::promise<std::string> signaled;
	std::string written;
	// A void task's signal takes no arguments; it runs after the task wrote "done", so the promise
	// carries that text.
	pool.enqueueSignaled(
		[&] { signaled.set_value(written); }, [&](const std::string& text) { written = text; }, std::string("done"));
	auto future = signaled.get_future();
	ASSERT_EQ(future.wait_for(30s), std::future_status::ready);
	EXPECT_EQ(future.get(), "done");
}

TEST(ThreadPool, EscapingExceptionsAreLoggedAndTheWorkerGoesOn)
{
	struct Case
	{
		std::function<void(ThreadPool&)> enqueue;
		std::string text;
	};
	const std::vector<Case> cases = {
		{[](ThreadPool& pool) { pool.enqueueSignaled([](int) {}, []() -> int { throw std::runtime_error("solver failed"); }); },
			"Caught unhandled exception in thread pool job: solver failed"},
		{[](ThreadPool& pool) { pool.enqueueSignaled([] {}, [] { throw 42; }); },
			"Caught unhandled exception in thread pool job."},
		{[](ThreadPool& pool) {
			 pool.enqueueSignaled([](int) { throw std::runtime_error("callback failed"); }, [] { return 1; });
		 },
			"Caught unhandled exception in thread pool job: callback failed"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.text);
		Log::ScopedCapture capture(Log::Debug);
		ThreadPool pool(1);
		c.enqueue(pool);
		// A job queued after the failure must still run, which proves the single worker survived
		// it.
		auto after = pool.enqueue([] { return true; });
		EXPECT_TRUE(after.get());
		ASSERT_TRUE(pool.waitUntilFinished(0ms));
		// Each case logs exactly one error: the what() text after a colon, or no text for a
		// non-std exception.
		EXPECT_EQ(capture->texts(Log::Error, poolCategory), std::vector<std::string>{c.text});
	}
}

TEST(ThreadPool, SignalIsNotCalledWhenTheTaskThrows)
{
	Log::ScopedCapture capture(Log::Debug);
	ThreadPool pool(1);
	std::atomic<bool> signalCalled{false};
	// A throwing task skips its callback; only the log line is left.
	pool.enqueueSignaled([&](int) { signalCalled = true; }, []() -> int { throw std::runtime_error("x"); });
	ASSERT_TRUE(pool.waitUntilFinished(0ms));
	EXPECT_FALSE(signalCalled);
}

TEST(ThreadPool, WaitUntilFinishedHonoursItsTimeout)
{
	ThreadPool pool(2);
	Gate gate;
	auto blocked = pool.enqueue([&] { gate.wait(); });
	// With the worker held at the gate, a 20ms wait times out with false, and a negative timeout
	// also reports false.
	EXPECT_FALSE(pool.waitUntilFinished(20ms));
	EXPECT_FALSE(pool.waitUntilFinished(-1ms));
	gate.open();
	// Once the gate opens, a 0ms wait is expected to return true only after the job ends; the
	// negative timeout then reports true because nothing is left.
	EXPECT_TRUE(pool.waitUntilFinished(0ms));
	EXPECT_TRUE(pool.waitUntilFinished(-1ms));
	EXPECT_EQ(blocked.wait_for(0s), std::future_status::ready);
}

TEST(ThreadPool, WaitUntilFinishedReleasesJobCapturesFirst)
{
	ThreadPool pool(1);
	auto resource = std::make_shared<int>(1);
	pool.enqueueSignaled([resource] {}, [resource] {});
	ASSERT_TRUE(pool.waitUntilFinished(0ms));
	// Both lambdas held a copy of resource; by the time waiting returns, the pool has destroyed
	// them, leaving the test's pointer as the only owner.
	EXPECT_EQ(resource.use_count(), 1);
}

TEST(ThreadPool, DestructionFinishesQueuedJobsThenStopsAcceptingWork)
{
	std::atomic<int> ran{0};
	auto pool = std::make_unique<ThreadPool>(1);
	Gate gate;
	pool->enqueue([&] { gate.wait(); });
	for (int i = 0; i < 20; ++i)
		pool->enqueueSignaled([&] { ++ran; }, [] {});
	std::thread opener([&] {
		std::this_thread::sleep_for(10ms);
		gate.open();
	});
	// Destroyed while the worker is held and 20 jobs wait behind it: the destructor must wait for
	// the opener's 10ms and still run all 20 callbacks.
	pool.reset();
	opener.join();
	EXPECT_EQ(ran.load(), 20);
}

TEST(ThreadPool, EnqueueAfterShutdownThrows)
{
	Log::ScopedCapture capture(Log::Debug);
	ThreadPool pool(2);
	pool.shutdown();
	// A second shutdown must be harmless.
	pool.shutdown();
	try
	{
		pool.enqueue([] {});
		FAIL() << "enqueue on a stopped pool must throw";
	}
	catch (const std::runtime_error& e)
	{
		EXPECT_STREQ(e.what(), "Called enqueue() on stopped ThreadPool");
	}
	EXPECT_THROW(pool.enqueueSignaled([] {}, [] {}), std::runtime_error);
	// A stopped pool has nothing left to run, so waiting reports true.
	EXPECT_TRUE(pool.waitUntilFinished(0ms));
}

TEST(ThreadPool, JobQueueingDuringShutdownGetsTheErrorLogged)
{
	Log::ScopedCapture capture(Log::Debug);
	auto pool = std::make_unique<ThreadPool>(1);
	ThreadPool* raw = pool.get();
	std::promise<void> started;
	// Keeps queueing until the pool, being destroyed meanwhile, refuses.
	pool->enqueueSignaled([] {},
		[&started, raw] {
			started.set_value();
			for (;;)
			{
				// Only the throw from this call once the pool is stopped can end the loop; the
				// pool's job wrapper logs it, and only then can the destructor finish waiting.
				raw->enqueue([] {});
				std::this_thread::sleep_for(1ms);
			}
		});
	started.get_future().wait();
	pool.reset();
	EXPECT_TRUE(capture->contains(
		Log::Error, poolCategory, "Caught unhandled exception in thread pool job: Called enqueue() on stopped ThreadPool"));
}

TEST(ThreadPool, DestroyedFromItsOwnWorkerDropsQueuedJobsWithoutDeadlock)
{
	Log::ScopedCapture capture(Log::Debug);
	auto pool = std::make_unique<ThreadPool>(1);
	Gate gate;
	std::promise<void> destroyed;
	pool->enqueue([&] {
		gate.wait();
		// Destroys the pool from its own worker: the destructor must not wait on this thread, and
		// the job queued behind this one is dropped.
		pool.reset();
		destroyed.set_value();
	});
	// Never runs; its promise is destroyed unset, so get throws std::future_error.
	auto dropped = pool->enqueue([] { return 1; });
	gate.open();
	auto done = destroyed.get_future();
	ASSERT_EQ(done.wait_for(30s), std::future_status::ready);
	EXPECT_THROW(dropped.get(), std::future_error);
	EXPECT_TRUE(capture->contains(Log::Error, poolCategory,
		"ThreadPool shut down from one of its own jobs; dropped 1 queued job(s). Release thread pools from "
		"their owner's thread."));
}

TEST(ThreadPool, WaitUntilFinishedFromItsOwnJobReturnsFalse)
{
	Log::ScopedCapture capture(Log::Debug);
	ThreadPool pool(1);
	// A job cannot wait for its own pool to finish, so the pool logs one error and returns false
	// at once.
	auto result = pool.enqueue([&] { return pool.waitUntilFinished(0ms); });
	EXPECT_FALSE(result.get());
	EXPECT_EQ(capture->texts(Log::Error, poolCategory).size(), 1u);
}

TEST(ThreadPool, RejectsAThreadCountOutsideItsRange)
{
	// Zero, one above maxThreads and the largest size_t all throw std::invalid_argument, and each
	// message names the value that was passed.
	for (std::size_t threads : {std::size_t(0), ThreadPool::maxThreads + 1, static_cast<std::size_t>(-1)})
	{
		try
		{
			ThreadPool pool(threads);
			FAIL() << threads;
		}
		catch (const std::invalid_argument& e)
		{
			EXPECT_EQ(std::string(e.what()),
				"ThreadPool: the number of threads must be between 1 and 1024, got " + std::to_string(threads));
		}
	}
}
