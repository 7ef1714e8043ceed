/*
 * Checks the cross-thread hand-over pieces. LatestValueExchange must let a reader see only whole
 * values, in non-decreasing publication order. HandoffQueue must deliver every value exactly once,
 * in order, while it grows past its initial capacity. The streaming generator must follow goals
 * set from another thread and stop when that thread asks. Each test runs one producer thread
 * against a consumer on the test thread. The consumer polls without waiting, and the producer
 * thread is joined before the final checks.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include <Eigen/Core>

#include "Source/Control/HandoffQueue.h"
#include "Source/Control/Streaming/LatestValueExchange.h"
#include "Source/Control/Streaming/RuckigMotionGenerators.h"
#include "Tests/Source/StreamingMotion/StreamingFixtures.h"

namespace Kestrova {
namespace Robotics {
namespace {

using Generator = RuckigCartesianStreamingMotionGenerator;

TEST(LatestValueExchange, TheReaderSeesWholeValuesInTheOrderTheyWerePublished)
{
	const Eigen::Index size = 7;
	LatestValueExchange<Eigen::VectorXd> exchange(Eigen::VectorXd::Zero(size));
	// latest() returns null until the first publish; the constructor's value is not returned.
	EXPECT_EQ(exchange.latest(), nullptr) << "nothing published yet";

	// Publication k is a vector filled with k, so a torn read shows up as minCoeff differing from
	// maxCoeff.
	const int count = 200000;
	std::thread writer([&] {
		for (int k = 1; k <= count; ++k)
			exchange.publish(Eigen::VectorXd::Constant(size, double(k)));
	});
	double previous = 0.0;
	int reads = 0;
	// The loop ends only when the reader sees the final value count. It relies on that value
	// staying visible once published.
	while (previous < count)
	{
		const Eigen::VectorXd* value = exchange.latest();
		if (!value)
			continue;
		ASSERT_EQ(value->minCoeff(), value->maxCoeff()) << "a value mixed from two publications";
		// Greater-or-equal, because a value may be read twice while later ones are skipped.
		ASSERT_GE((*value)(0), previous);
		previous = (*value)(0);
		++reads;
	}
	writer.join();
	EXPECT_GT(reads, 0);
	EXPECT_EQ((*exchange.latest())(0), double(count));
}

TEST(HandoffQueue, DeliversEveryValueOnceInOrderBeyondItsInitialCapacity)
{
	// Initial capacity is 15; the 50000 pushes below must make the queue grow.
	HandoffQueue<Eigen::VectorXd> queue(15);
	Eigen::VectorXd received = Eigen::VectorXd::Zero(7);
	EXPECT_FALSE(queue.pop(received));
	EXPECT_EQ(received, Eigen::VectorXd::Zero(7)) << "an empty queue leaves the target alone";

	// Bursts far beyond the initial capacity make the queue grow while it is read.
	const int count = 50000;
	std::thread producer([&] {
		for (int k = 1; k <= count; ++k)
			queue.push(Eigen::VectorXd::Constant(7, double(k)));
	});
	// expected advances only on a successful pop, so every value 1..count must arrive once and in
	// order.
	for (int expected = 1; expected <= count;)
	{
		if (!queue.pop(received))
			continue;
		ASSERT_EQ(received, Eigen::VectorXd::Constant(7, double(expected)));
		++expected;
	}
	producer.join();
	EXPECT_FALSE(queue.pop(received));
}

TEST(RuckigStreamingMotion, FollowsAGoalMovedByAnotherThreadAndStopsOnRequestFromIt)
{
	const Testing::StreamingRobot robot = Testing::pandaRobot();
	Generator generator(Testing::limits(1.0, 5.0, 50.0), robot.instance);
	Testing::ClosedLoop loop(generator, robot);
	ASSERT_TRUE(loop.init());

	// The goal circles 40 mm around the start pose for a second, then rests at
	// the circle's start, and the goal thread asks for the stop once the control
	// loop has had three seconds to arrive and settle there.
	const Eigen::Isometry3d centre = robot.tipPose(robot.start);
	const auto goalOnCircle = [&](double angle) {
		Eigen::Isometry3d goal = centre;
		// Offset 40·(cos a − 1, sin a, 0) is zero at a = 0, so the circle passes through the
		// centre. At a = π the goal is 80 away along −X.
		goal.translation() += 40.0 * Eigen::Vector3d(std::cos(angle) - 1.0, std::sin(angle), 0.0);
		return goal;
	};
	// Counted by the control loop and read by the goal thread, to time the settling period in
	// cycles.
	std::atomic<int> cyclesRun{0};
	std::atomic<bool> goalsAccepted{true};
	std::thread goalThread([&] {
		const auto start = std::chrono::steady_clock::now();
		for (double elapsed = 0.0; elapsed < 1.0;)
		{
			// updateGoal is evaluated before the && operator, so it is called on every pass; one
			// refusal keeps goalsAccepted false.
			goalsAccepted = generator.updateGoal(goalOnCircle(2.0 * M_PI * elapsed)) && goalsAccepted;
			std::this_thread::sleep_for(std::chrono::milliseconds(3));
			elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		}
		// The resting goal is sent on, as a tracking stream does, so that a
		// solution missed under load comes with the next sample.
		const int settledAt = cyclesRun + 3000;
		while (cyclesRun < settledAt)
		{
			goalsAccepted = generator.updateGoal(goalOnCircle(0.0)) && goalsAccepted;
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		}
		generator.requestStop();
	});

	bool finished = false;
	// Sleeping until an accumulated deadline keeps the average period at 1 ms even when one cycle
	// runs late.
	auto nextCycle = std::chrono::steady_clock::now();
	Eigen::Isometry3d poseAtStop = Eigen::Isometry3d::Identity();
	// A cap of 60000 cycles, about 60 s, in case the generator never finishes.
	for (int cycle = 0; cycle < 60000 && !finished; ++cycle)
	{
		nextCycle += std::chrono::milliseconds(1);
		std::this_thread::sleep_until(nextCycle);
		const auto output = loop.step();
		ASSERT_FALSE(output.error) << "cycle " << cycle;
		// Until the stop is seen, endMotionWhenGoalReached stays false, so poseAtStop keeps the
		// last pose from before the stop.
		if (!generator.endMotionWhenGoalReached())
			poseAtStop = loop.tipPose();
		finished = output.finished;
		++cyclesRun;
	}
	goalThread.join();

	ASSERT_TRUE(finished);
	EXPECT_TRUE(goalsAccepted);
	EXPECT_LE(loop.peakVelocity(), 1.0 + 1e-9);
	EXPECT_LE(loop.peakAcceleration(), 5.0 + 1e-6);
	EXPECT_LE(loop.takePeakJerk(), 50.0 + 1e-3);
	EXPECT_TRUE(Testing::posesNear(goalOnCircle(0.0), poseAtStop, 1e-2, 1e-4));
	// The near-identical tolerance shows the arm was already at rest and barely moved while
	// stopping.
	EXPECT_TRUE(Testing::posesNear(poseAtStop, loop.tipPose(), 1e-6, 1e-9)) << "the stop came at rest";
}

}  // namespace
}  // namespace Robotics
}  // namespace Kestrova
