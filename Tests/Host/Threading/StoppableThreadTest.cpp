/*
 * Tests StoppableThread, which starts its body at construction. The body can poll for a stop
 * through static calls that refer to the calling thread, or through the object passed to a body
 * that takes StoppableThread&. requestStop(true) asks for a stop and waits, join waits, and the
 * destructor does both; exceptions escaping the body are caught and logged under one category. The
 * tests also cover stop-aware sleeping and a running flag that clears only after the body's
 * captures are released. Destruction from inside the body and concurrent stop and join calls are
 * covered too.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "Host/Core/Log.h"
#include "Host/Threading/StoppableThread.h"
#include "Host/Threading/ThreadInterrupted.h"

using namespace Kestrova;
using Threading::StoppableThread;
using namespace std::chrono_literals;

namespace {

// The log category that every thread message checked below must carry.
const char* const threadCategory = "Core.Threading.StoppableThread";

}  // namespace

TEST(StoppableThread, RunsAtOnceAndStopsWhenAsked)
{
	std::promise<void> entered;
	StoppableThread thread([&] {
		entered.set_value();
		// Inside the body, the static query refers to this thread's own object, so it sees the
		// requestStop made below.
		while (!StoppableThread::isStopRequested())
			std::this_thread::yield();
	});
	// The thread counts as running from construction on, even before the body has signalled that
	// it entered.
	EXPECT_TRUE(thread.isRunning());
	entered.get_future().wait();
	EXPECT_FALSE(thread.stopRequested());
	thread.requestStop();
	EXPECT_TRUE(thread.stopRequested());
	thread.join();
	EXPECT_FALSE(thread.isRunning());
	// The object outlives its finished body: asking again is harmless.
	thread.requestStop(true);
	thread.join();
}

TEST(StoppableThread, BodyMayPollItsOwnObject)
{
	std::atomic<bool> sawStopThroughObject{false};
	// This overload passes the thread object itself to the body, so the body can read the stop
	// state through it.
	StoppableThread thread([&](StoppableThread& self) {
		while (!self.isStopRequested())
			std::this_thread::yield();
		sawStopThroughObject = self.stopRequested();
	});
	thread.requestStop(true);
	EXPECT_FALSE(thread.isRunning());
	EXPECT_TRUE(sawStopThroughObject);
}

TEST(StoppableThread, StopQueriesAreFalseOutsideAStoppableThread)
{
	EXPECT_FALSE(StoppableThread::isStopRequested());
	EXPECT_NO_THROW(StoppableThread::throwIfStopRequested());
	// Outside a StoppableThread no stop can interrupt the sleep, so it reports a full sleep with
	// true.
	EXPECT_TRUE(StoppableThread::sleepFor(1ms));
	// Another thread's stop request is not the caller's.
	StoppableThread thread([] {});
	thread.requestStop(true);
	EXPECT_FALSE(StoppableThread::isStopRequested());
}

TEST(StoppableThread, DestructorRequestsStopAndWaitsForTheBody)
{
	std::atomic<bool> bodyEnded{false};
	{
		// Leaving the scope must request the stop, or the loop would never end. The destructor
		// must then wait out the extra 5ms, so bodyEnded is set before the check.
		StoppableThread thread([&] {
			while (!StoppableThread::isStopRequested())
				std::this_thread::yield();
			std::this_thread::sleep_for(5ms);
			bodyEnded = true;
		});
	}
	EXPECT_TRUE(bodyEnded);
}

TEST(StoppableThread, SleepForWakesEarlyOnAStopRequest)
{
	std::promise<bool> sleptFully;
	// A one-hour sleep: the stop request must cut it short and make sleepFor return false, well
	// inside the 30-second wait.
	StoppableThread thread([&] { sleptFully.set_value(StoppableThread::sleepFor(1h)); });
	thread.requestStop();
	auto result = sleptFully.get_future();
	ASSERT_EQ(result.wait_for(30s), std::future_status::ready);
	EXPECT_FALSE(result.get());
}

TEST(StoppableThread, RunningFlagClearsOnlyAfterTheBodyAndItsCapturesAreGone)
{
	std::promise<void> release;
	auto released = release.get_future().share();
	auto promise = std::make_shared<std::promise<bool>>();
	auto outcome = promise->get_future();
	// After the reset below, the body's captured copy is the last owner of the promise.
	StoppableThread thread([released, promise] { released.wait(); });
	promise.reset();
	EXPECT_TRUE(thread.isRunning());
	release.set_value();
	// isRunning turns false only after the lambda, and with it the last copy of the promise, has
	// been destroyed.
	thread.join();
	EXPECT_FALSE(thread.isRunning());
	// The body never set the promise; its release already broke it.
	ASSERT_EQ(outcome.wait_for(0s), std::future_status::ready);
	EXPECT_THROW(outcome.get(), std::future_error);
}

TEST(StoppableThread, EscapingExceptionsAreLoggedWithTheirExactTexts)
{
	struct Case
	{
		std::function<void()> body;
		int level;
		std::string text;
	};
	// Each case gets a fresh thread and a fresh capture and expects exactly one record. A
	// std::exception is logged with its what() text after a colon, any other type without text,
	// and an interruption at Debug level.
	const std::vector<Case> cases = {
		{[] { throw std::runtime_error("connection lost"); }, Log::Error,
			"Caught unhandled exception in thread: connection lost"},
		{[] { throw std::bad_alloc(); }, Log::Error, "Caught unhandled exception in thread: std::bad_alloc"},
		{[] { throw 17; }, Log::Error, "Caught unhandled exception in thread."},
		{[] { throw Threading::ThreadInterrupted(); }, Log::Debug, "Thread interrupted."},
		{[] {
			 // A body catching std::exception must not swallow the interruption.
			 try
			 {
				 while (true)
				 {
					 // This case passes only if the interruption gets past the empty
					 // std::exception handler below and reaches the thread's own logging.
					 StoppableThread::throwIfStopRequested();
					 std::this_thread::yield();
				 }
			 }
			 catch (const std::exception&)
			 {}
		 },
			Log::Debug, "Thread interrupted."},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.text);
		Log::ScopedCapture capture(Log::Debug);
		StoppableThread thread(c.body);
		// requestStop(true) waits for the body, so the log record exists before records are read.
		thread.requestStop(true);
		EXPECT_FALSE(thread.isRunning());
		auto records = capture->records();
		ASSERT_EQ(records.size(), 1u);
		EXPECT_EQ(records[0].level, c.level);
		EXPECT_EQ(records[0].category, threadCategory);
		EXPECT_EQ(records[0].text, c.text);
	}
}

TEST(StoppableThread, DestroyedFromItsOwnBodyDetachesInsteadOfJoiningItself)
{
	Log::ScopedCapture capture(Log::Debug);
	std::unique_ptr<StoppableThread> owner;
	std::promise<void> ownerSet;
	std::promise<bool> bodyFinished;
	auto ownerReady = ownerSet.get_future();
	owner = std::make_unique<StoppableThread>([&] {
		ownerReady.wait();
		// Joining from inside the body must log and return instead of deadlocking. The reset then
		// destroys the object on its own thread, which detaches the thread; both error texts are
		// checked below.
		owner->join();
		owner.reset();
		// Still running after the object is gone; the stop request remains visible.
		bodyFinished.set_value(StoppableThread::isStopRequested());
	});
	ownerSet.set_value();
	auto finished = bodyFinished.get_future();
	ASSERT_EQ(finished.wait_for(30s), std::future_status::ready);
	// The stop request made by the destructor stays visible to the body, which is still running
	// after its object is gone.
	EXPECT_TRUE(finished.get());
	EXPECT_EQ(capture->texts(Log::Error, threadCategory),
		(std::vector<std::string>{"StoppableThread::join() called from the thread itself; not waiting for it.",
			"StoppableThread destroyed from its own thread; detaching it instead of joining itself. "
			"Destroy thread objects from their owner's thread."}));
}

TEST(StoppableThread, ConcurrentJoinsAndStopsAreSafe)
{
	StoppableThread thread([] {
		// Polls in 100us sleeps; sleepFor returns false once a stop is requested, which ends the
		// loop.
		while (StoppableThread::sleepFor(100us))
		{}
	});
	std::vector<std::thread> callers;
	for (int i = 0; i < 4; ++i)
		callers.emplace_back([&] { thread.requestStop(true); });
	thread.join();
	for (auto& caller : callers)
		caller.join();
	EXPECT_FALSE(thread.isRunning());
}
