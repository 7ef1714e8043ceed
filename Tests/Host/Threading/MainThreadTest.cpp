/*
 * Tests the singleton main-thread queue and runOnMainThread without a GUI: the test thread acts as
 * the main thread by calling drain, processPending or processPendingFor, while other threads post.
 * runOnMainThread returns a command whose isFinished and waitFor report whether the task has run.
 * An installed dispatcher receives the tasks in place of the queue. The fixture empties the queue
 * before and after each test and removes any dispatcher, so no test sees another test's tasks.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Host/Core/Log.h"
#include "Host/Threading/MainThreadQueue.h"
#include "Host/Threading/RunOnMainThread.h"

using namespace Kestrova;
using Threading::MainThreadQueue;
using namespace std::chrono_literals;

namespace {

class MainThread : public ::testing::Test
{
protected:
	void SetUp() override { MainThreadQueue::instance().drain(); }
	void TearDown() override
	{
		// Removes any dispatcher a test left behind, since its lambda captures that test's locals;
		// following posts go to the queue again.
		QtHelpers::setMainThreadDispatcher(nullptr);
		MainThreadQueue::instance().drain();
	}

	MainThreadQueue& queue = MainThreadQueue::instance();
};

}  // namespace

TEST_F(MainThread, TaskRunsLaterEvenWhenItsCommandIsDroppedAtOnce)
{
	bool ran = false;
	// Dropping the returned command at once does not cancel the task: it stays queued, and
	// pendingCount counts it together with the second task as 2.
	QtHelpers::runOnMainThread([&] { ran = true; }, 0).reset();
	EXPECT_FALSE(ran);
	auto command = QtHelpers::runOnMainThread([] {});
	EXPECT_FALSE(command->isFinished());
	EXPECT_EQ(queue.pendingCount(), 2u);
	EXPECT_EQ(queue.processPending(), 2u);
	EXPECT_TRUE(ran);
	EXPECT_TRUE(command->isFinished());
}

TEST_F(MainThread, TasksFromManyThreadsRunInPostingOrder)
{
	// Tickets are drawn under the same lock as the post, so ticket order is posting order.
	std::mutex postMutex;
	int nextTicket = 0;
	// Only the tasks write here, and they run on this thread, so the vector needs no lock even
	// while the posters run.
	std::vector<int> ranTickets;
	std::vector<std::thread> posters;
	for (int t = 0; t < 4; ++t)
		posters.emplace_back([&] {
			for (int i = 0; i < 200; ++i)
			{
				std::lock_guard<std::mutex> lock(postMutex);
				const int ticket = nextTicket++;
				QtHelpers::runOnMainThread([&ranTickets, ticket] { ranTickets.push_back(ticket); });
			}
		});
	// Draining concurrently with the posting is the normal situation.
	while (ranTickets.size() < 800)
		queue.processPendingFor(1ms);
	for (auto& poster : posters)
		poster.join();
	ASSERT_EQ(ranTickets.size(), 800u);
	// Tickets 0 to 799 must come out strictly in order across all four posters.
	for (int i = 0; i < 800; ++i)
		ASSERT_EQ(ranTickets[i], i);
}

TEST_F(MainThread, TasksPostedByTasksWaitForTheNextRound)
{
	std::vector<int> order;
	QtHelpers::runOnMainThread([&] {
		order.push_back(1);
		QtHelpers::runOnMainThread([&] { order.push_back(3); });
	});
	QtHelpers::runOnMainThread([&] { order.push_back(2); });
	// Only the two tasks present when processing began run here; the task posted by task 1 waits,
	// so this returns 2 and drain then runs the remaining 1.
	EXPECT_EQ(queue.processPending(), 2u);
	EXPECT_EQ(order, (std::vector<int>{1, 2}));
	EXPECT_EQ(queue.drain(), 1u);
	EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(MainThread, NestedProcessingKeepsThePostingOrder)
{
	std::vector<int> order;
	QtHelpers::runOnMainThread([&] {
		order.push_back(1);
		// Re-entrant processing inside a task runs the tasks queued after it (10, 11) before the
		// outer task resumes, giving 1, 10, 11, 2.
		queue.processPending();
		order.push_back(2);
	});
	QtHelpers::runOnMainThread([&] { order.push_back(10); });
	QtHelpers::runOnMainThread([&] { order.push_back(11); });
	queue.drain();
	EXPECT_EQ(order, (std::vector<int>{1, 10, 11, 2}));
}

TEST_F(MainThread, ProcessPendingForRunsTasksPostedWhileWaiting)
{
	std::atomic<bool> ran{false};
	std::thread poster([&] { QtHelpers::runOnMainThread([&] { ran = true; }); });
	std::size_t run = 0;
	// At most 100 rounds of 50ms bound the wait. Exactly one task is posted, so the total must be
	// 1 whichever round picks it up.
	for (int attempt = 0; attempt < 100 && !ran; ++attempt)
		run += queue.processPendingFor(50ms);
	poster.join();
	EXPECT_TRUE(ran);
	EXPECT_EQ(run, 1u);
}

TEST_F(MainThread, AnotherThreadCanWaitForItsCommandWhileTheMainThreadDrains)
{
	std::atomic<bool> ran{false};
	auto waiter = std::async(std::launch::async, [&] {
		auto command = QtHelpers::runOnMainThread([&] { ran = true; });
		// Blocks the async thread, not this one; this thread keeps processing so the command can
		// finish within the 30-second limit.
		return command->waitFor(30s);
	});
	while (waiter.wait_for(0s) != std::future_status::ready)
		queue.processPendingFor(1ms);
	EXPECT_TRUE(waiter.get());
	EXPECT_TRUE(ran);
}

TEST_F(MainThread, ThrowingTaskIsLoggedAndStillCountsAsFinished)
{
	Log::ScopedCapture capture(Log::Debug);
	auto failing = QtHelpers::runOnMainThread([] { throw std::runtime_error("widget gone"); });
	auto next = QtHelpers::runOnMainThread([] {});
	EXPECT_EQ(queue.processPending(), 2u);
	EXPECT_TRUE(failing->isFinished());
	EXPECT_TRUE(next->isFinished());
	// The runOnMainThread wrapper logs a std::exception under its own category with the what()
	// text, and the failing command still counts as finished.
	EXPECT_TRUE(capture->contains(
		Log::Error, "Core.Threading.MainThread", "Caught unhandled exception in main-thread task: widget gone"));

	// A raw post skips that wrapper, so the queue itself logs the non-std exception under its own
	// category, without any text.
	queue.post([] { throw 3; });
	queue.processPending();
	EXPECT_TRUE(
		capture->contains(Log::Error, "Core.Threading.MainThreadQueue", "Caught unhandled exception in main-thread task."));
}

TEST_F(MainThread, InstalledDispatcherReceivesTheTasksInsteadOfTheQueue)
{
	std::vector<std::function<void()>> dispatched;
	std::mutex mutex;
	// The dispatcher may be called from any posting thread, hence the lock; it stores the tasks
	// instead of running them.
	QtHelpers::setMainThreadDispatcher([&](std::function<void()> task) {
		std::lock_guard<std::mutex> lock(mutex);
		dispatched.push_back(std::move(task));
	});
	int ran = 0;
	auto command = QtHelpers::runOnMainThread([&] { ++ran; });
	EXPECT_EQ(queue.pendingCount(), 0u);
	ASSERT_EQ(dispatched.size(), 1u);
	EXPECT_EQ(ran, 0);
	// Only running the stored task by hand finishes the command.
	dispatched[0]();
	EXPECT_EQ(ran, 1);
	EXPECT_TRUE(command->isFinished());

	// After removal, tasks go to the queue again and the old dispatcher receives nothing more.
	QtHelpers::setMainThreadDispatcher(nullptr);
	QtHelpers::runOnMainThread([&] { ++ran; });
	EXPECT_EQ(queue.pendingCount(), 1u);
	EXPECT_EQ(dispatched.size(), 1u);
	queue.drain();
	EXPECT_EQ(ran, 2);
}
