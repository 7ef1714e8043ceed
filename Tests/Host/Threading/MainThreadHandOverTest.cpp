#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Host/Threading/MainThreadHandOver.h"
#include "Host/Threading/MainThreadQueue.h"

using namespace Kestrova;
using Threading::MainThreadHandOver;
using Threading::MainThreadQueue;
using namespace std::chrono_literals;

namespace {

/// Without a GUI the host's queue is the main thread: the test thread drains it.
class HandOver : public ::testing::Test
{
protected:
	void SetUp() override { queue.drain(); }
	void TearDown() override { queue.drain(); }

	MainThreadQueue& queue = MainThreadQueue::instance();
};

/// An owner as the panels hold it: its hand-over, and what the tasks touch.
struct Owner
{
	~Owner() { handOver.close(); }

	MainThreadHandOver handOver;
	int tasksRun = 0;
};

}  // namespace

TEST_F(HandOver, TasksPostedFromWorkersRunOnTheMainThreadUntilTheOwnerIsGone)
{
	auto owner = std::make_unique<Owner>();
	const std::thread::id mainThread = std::this_thread::get_id();
	std::atomic<int> offMainThread{0};
	const auto postFromWorkers = [&](int tasksEach) {
		std::vector<std::thread> workers;
		for (int w = 0; w < 4; ++w)
			workers.emplace_back([&, handOver = owner->handOver.handle(), target = owner.get(), tasksEach] {
				for (int i = 0; i < tasksEach; ++i)
					handOver.post([&, target] {
						offMainThread += std::this_thread::get_id() != mainThread ? 1 : 0;
						++target->tasksRun;
					});
			});
		for (auto& worker : workers)
			worker.join();
	};

	postFromWorkers(100);
	queue.drain();
	EXPECT_EQ(owner->tasksRun, 400);
	EXPECT_EQ(offMainThread.load(), 0);

	// Still queued when the owner goes: dropped when their turn comes.
	postFromWorkers(10);
	const MainThreadHandOver::Handle kept = owner->handOver.handle();
	owner.reset();
	kept.post([] { FAIL() << "posted after the owner was gone"; });
	EXPECT_EQ(queue.drain(), 41u);
	EXPECT_FALSE(kept.runIfOpen([] { FAIL() << "ran after the owner was gone"; }));
}

TEST_F(HandOver, ClosingWaitsForATaskRunningOnAnotherThread)
{
	Owner owner;
	std::atomic<bool> entered{false};
	std::atomic<bool> released{false};
	std::atomic<bool> finished{false};
	std::thread worker([&, handOver = owner.handOver.handle()] {
		handOver.runIfOpen([&] {
			entered = true;
			while (!released)
				std::this_thread::sleep_for(1ms);
			finished = true;
		});
	});
	while (!entered)
		std::this_thread::sleep_for(1ms);
	// A close that did not wait would return well within the delay before the release.
	std::thread releaser([&] {
		std::this_thread::sleep_for(20ms);
		released = true;
	});
	owner.handOver.close();
	EXPECT_TRUE(finished);
	EXPECT_FALSE(owner.handOver.runIfOpen([] {}));
	worker.join();
	releaser.join();
}

TEST_F(HandOver, ATaskMayCloseOrDestroyItsOwnerWithoutWaitingForItself)
{
	auto owner = std::make_unique<Owner>();
	bool destroyerReturned = false;
	owner->handOver.post([&] {
		owner.reset();
		destroyerReturned = true;
	});
	owner->handOver.post([] { FAIL() << "ran after its owner destroyed itself"; });
	EXPECT_EQ(queue.drain(), 2u);
	EXPECT_TRUE(destroyerReturned);

	// Nested guarded calls on one thread: the innermost closes.
	Owner nested;
	bool innerRan = false;
	EXPECT_TRUE(nested.handOver.runIfOpen([&] {
		nested.handOver.runIfOpen([&] {
			innerRan = true;
			nested.handOver.close();
		});
	}));
	EXPECT_TRUE(innerRan);
	EXPECT_FALSE(nested.handOver.runIfOpen([] {}));

	// A task that throws still ends its run: closing does not wait for it.
	Owner throwing;
	EXPECT_THROW(throwing.handOver.runIfOpen([] { throw std::runtime_error("panel failed"); }), std::runtime_error);
	throwing.handOver.close();
}
