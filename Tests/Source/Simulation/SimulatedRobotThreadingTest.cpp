#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Tests/Source/Simulation/SimulationFixtures.h"
#include "Tests/Source/Simulation/TestMotionGenerators.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;
using namespace Kestrova::Robotics::Testing;

// The stream worker publishes every millisecond, the motion thread steps and
// publishes, a reader polls the stream's state and another thread moves the
// joints and finally stops the motion: meant to run under ThreadSanitizer.
TEST(SimulatedPandaThreading, WorkerMotionThreadReaderAndWriterShareTheStream)
{
	auto stream = createSimulatedPanda(true);
	ASSERT_TRUE(stream);
	std::atomic<int> listened{0};
	auto connection = stream->signalOutput.connect([&](std::shared_ptr<const StreamData>) { ++listened; });

	auto script = std::make_shared<ScriptedMotion>();
	script->steps = 1000000;
	const MotionResult result =
		stream->startMotion(std::unique_ptr<MotionGenerator<Eigen::VectorXd>>(new ScriptedJointGenerator(script)));
	ASSERT_TRUE(result);

	std::atomic<bool> done{false};
	std::thread reader([&] {
		while (!done)
		{
			const auto last = stream->lastRobotState();
			EXPECT_TRUE(last && last->jointState.position.measured.size() == 7);
			EXPECT_EQ(stream->jointPositions().size(), 7);
			stream->isMoving();
			stream->activeMotionGenerator();
		}
	});
	std::thread writer([&] {
		const Eigen::VectorXd start = stream->jointPositions();
		for (int i = 0; i < 200; ++i)
		{
			stream->setJointPositions(start);
			std::this_thread::sleep_for(std::chrono::microseconds(500));
		}
		stream->stopMotion();
	});
	writer.join();
	ASSERT_EQ(result->wait_for(std::chrono::seconds(5)), std::future_status::ready);
	EXPECT_TRUE(result->get());
	done = true;
	reader.join();
	connection->disconnect();
	EXPECT_GT(listened.load(), 0);
}
