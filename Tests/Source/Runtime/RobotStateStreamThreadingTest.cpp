/*
 * Runs a publisher thread against a reader on the main thread and checks that RobotStateStream
 * never shows a half-written state, that the last state only moves forward, and that base-pose
 * changes made on one thread reach the stream's matrix while another publishes. States come from
 * stateAt() so each carries its own number, which isComplete() checks field by field.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Source/Runtime/RobotStateStreamData.h"
#include "Tests/Source/Runtime/StreamTestRobot.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;
using namespace Kestrova::Robotics::Testing;

namespace {

/// Every state of these tests carries its number in its timestamps and in each joint position.
bool isComplete(const RobotState& state)
{
	// A state numbered n has both timestamps n and every joint position n/1000, e.g. n = 250 gives
	// 0.25 for both joints; fields taken from two different states break one of these equalities.
	const double number = static_cast<double>(state.deviceTimestamp) / 1000.0;
	return state.hostTimestamp == state.deviceTimestamp && state.jointState.position.measured.size() == 2 &&
		(state.jointState.position.measured.array() == number).all();
}

}  // namespace

TEST(RobotStateStreamThreading, AReaderAlwaysGetsACompleteStateWhileAThreadPublishes)
{
	TestRobotStream stream;
	auto instance = twoJointInstance();
	ASSERT_TRUE(stream.init(instance));

	constexpr unsigned long long publications = 2000;
	std::atomic<bool> done{false};
	std::atomic<unsigned long long> listened{0};
	std::atomic<bool> listenerSawIncomplete{false};
	// A listener like the visualisation's: reads the item's state on the publishing thread.
	stream.signalOutput.connect([&](std::shared_ptr<const StreamData> item) {
		const auto* data = dynamic_cast<const RobotStateStreamData*>(item.get());
		if (!data || !isComplete(*data->robotState) || !data->robotState->base_T_effector())
			listenerSawIncomplete = true;
		++listened;
	});

	std::thread publisher([&] {
		for (unsigned long long i = 1; i <= publications; ++i)
			stream.publishNewData(stateAt(instance, static_cast<double>(i) / 1000.0, i));
		done = true;
	});

	unsigned long long reads = 0;
	unsigned long long previous = 0;
	bool readerSawIncomplete = false;
	bool wentBackwards = false;
	// Keeps reading until the publisher is done and at least one state was seen, so a fast
	// publisher still leaves one checked read.
	while (!done.load() || reads == 0)
	{
		const auto last = stream.lastRobotState();
		if (last)
		{
			readerSawIncomplete |= !isComplete(*last);
			// Timestamps rise with each publication, so a smaller one would mean an older state
			// came back after a newer one.
			wentBackwards |= last->deviceTimestamp < previous;
			previous = last->deviceTimestamp;
			// The pose of a state read while the publisher's listener computes the same one.
			readerSawIncomplete |= !stream.base_T_effector_current().has_value();
			++reads;
		}
	}
	publisher.join();

	EXPECT_FALSE(readerSawIncomplete);
	EXPECT_FALSE(wentBackwards);
	EXPECT_FALSE(listenerSawIncomplete.load());
	// Each of the 2000 publications reaches the listener exactly once.
	EXPECT_EQ(listened.load(), publications);
	ASSERT_TRUE(stream.lastRobotState().has_value());
	EXPECT_EQ(stream.lastRobotState()->deviceTimestamp, publications);
}

// Moves the base pose 200 times while another thread keeps publishing; each change must show in
// matrixToWorld() as soon as set_world_T_base returns.
TEST(RobotStateStreamThreading, BasePoseChangesOnOneThreadReachTheStreamWhileAnotherPublishes)
{
	auto instance = twoJointInstance();
	auto stream = std::make_unique<TestRobotStream>();
	ASSERT_TRUE(stream->init(instance));
	std::atomic<bool> stop{false};
	std::thread publisher([&] {
		for (unsigned long long i = 1; !stop.load(); ++i)
			stream->publishNewData(stateAt(instance, 0.001, 1000));
	});
	for (int i = 1; i <= 200; ++i)
	{
		Eigen::Isometry3d pose = Eigen::Isometry3d::Identity();
		pose.translation().x() = i;
		instance->set_world_T_base(pose);
		ASSERT_EQ(stream->matrixToWorld(), pose.matrix());
	}
	stop = true;
	publisher.join();
	// The stream is destroyed before the last base-pose change, which must then run with no stream
	// attached.
	stream.reset();
	instance->set_world_T_base(Eigen::Isometry3d::Identity());
}
