#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "Host/Core/Log.h"
#include "Host/Threading/StoppableThread.h"
#include "Tests/Source/Runtime/RunnerTestRobot.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;
using namespace Kestrova::Robotics::Testing;

namespace {

constexpr auto patience = std::chrono::seconds(20);

bool isBrokenPromise(const std::shared_future<bool>& future)
{
	try
	{
		future.get();
	}
	catch (const std::future_error& error)
	{
		return error.code() == std::future_errc::broken_promise;
	}
	return false;
}

}  // namespace

TEST(RobotRunnerMotion, AMotionThreadEndsItsOwnRecordWithItsOutcome)
{
	Log::ScopedCapture capture(Log::Debug);
	std::atomic<bool> destroyed[2]{false, false};
	auto runner = std::make_unique<TestRunner>(nullptr, nullptr, RateLimits{});
	for (int motion : {0, 1})
	{
		const bool outcome = motion == 0;
		std::promise<void> release;
		std::shared_future<void> released = release.get_future().share();
		std::unique_ptr<MotionGeneratorBase> generator = std::make_unique<MarkerGenerator>(&destroyed[motion]);
		MotionGeneratorBase* running = generator.get();
		const auto future = runner->startMotionRecord(generator, true, [&runner, released, outcome] {
			released.wait();
			runner->finishMotionRecord(outcome);
		});
		// Starting a motion releases the generator of the one before.
		EXPECT_EQ(destroyed[0].load(), motion == 1);
		ASSERT_TRUE(future.has_value());
		EXPECT_EQ(generator, nullptr);
		EXPECT_EQ(runner->activeMotionGenerator(), running);
		EXPECT_TRUE(runner->isCartesianMotion());
		ASSERT_TRUE(runner->currentMotionFuture().has_value());

		// A second motion is refused while one runs; its generator stays with the caller.
		std::unique_ptr<MotionGeneratorBase> other = std::make_unique<MarkerGenerator>();
		EXPECT_FALSE(runner->startMotionRecord(other, false, [] {}).has_value());
		EXPECT_NE(other, nullptr);

		release.set_value();
		ASSERT_EQ(future->wait_for(patience), std::future_status::ready);
		EXPECT_EQ(future->get(), outcome);
		// A thread that took the generator to send it goals may still use it.
		EXPECT_FALSE(destroyed[motion].load());
		EXPECT_TRUE(running->requestStop());
		EXPECT_EQ(runner->activeMotionGenerator(), nullptr);
		EXPECT_FALSE(runner->currentMotionFuture().has_value());
	}
	// Joins the last motion thread: none of them destroyed its own thread object.
	runner->endMotionRecord();
	EXPECT_TRUE(capture->texts(Log::Error, "Core.Threading.StoppableThread").empty());
	runner.reset();
	EXPECT_TRUE(destroyed[1].load());
}

TEST(RobotRunnerMotion, AMotionEndedWithoutOutcomeLeavesABrokenPromise)
{
	TestRunner runner(nullptr, nullptr, RateLimits{});

	// The body returns without an outcome, or throws.
	for (bool throws : {false, true})
	{
		std::unique_ptr<MotionGeneratorBase> generator = std::make_unique<MarkerGenerator>();
		const auto future = runner.startMotionRecord(generator, false, [throws] {
			if (throws)
				throw std::runtime_error("libfranka: communication lost");
		});
		ASSERT_TRUE(future.has_value());
		ASSERT_EQ(future->wait_for(patience), std::future_status::ready);
		EXPECT_TRUE(isBrokenPromise(*future)) << throws;
	}

	// Ended from outside while running: the thread is stopped and joined first.
	std::atomic<bool> bodyLeft{false};
	std::unique_ptr<MotionGeneratorBase> generator = std::make_unique<MarkerGenerator>();
	const auto future = runner.startMotionRecord(generator, false, [&bodyLeft] {
		while (Threading::StoppableThread::sleepFor(std::chrono::milliseconds(1)))
		{}
		bodyLeft = true;
	});
	ASSERT_TRUE(future.has_value());
	auto waiter = std::async(std::launch::async, [f = *future] { return isBrokenPromise(f); });
	runner.endMotionRecord();
	EXPECT_TRUE(bodyLeft.load());
	EXPECT_FALSE(runner.currentMotionFuture().has_value());
	ASSERT_EQ(waiter.wait_for(patience), std::future_status::ready);
	EXPECT_TRUE(waiter.get());
}

TEST(RobotRunnerMotion, ReadersOnOtherThreadsWhileMotionsComeAndGo)
{
	TestRunner runner(nullptr, nullptr, RateLimits{});
	std::atomic<bool> stop{false};
	std::thread reader([&] {
		while (!stop.load())
		{
			runner.activeMotionGenerator();
			runner.currentMotionFuture();
			runner.lastState();
		}
	});
	for (int i = 0; i < 50; ++i)
	{
		std::unique_ptr<MotionGeneratorBase> generator = std::make_unique<MarkerGenerator>();
		const auto future = runner.startMotionRecord(generator, false, [&runner] { runner.finishMotionRecord(true); });
		ASSERT_TRUE(future.has_value());
		ASSERT_EQ(future->wait_for(patience), std::future_status::ready);
		// The record is gone once the outcome is known: the next start is accepted at once.
		EXPECT_TRUE(future->get());
	}
	stop = true;
	reader.join();
}
