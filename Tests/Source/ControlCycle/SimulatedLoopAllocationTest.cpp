// The simulated Panda's motion loop: a warm cycle allocates nothing, the publication
// of its new state included, while a listener keeps the last states it got and
// another thread reads the poses of the published states (as the GUI does).
#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Source/Control/MotionGenerator.h"
#include "Source/Control/MotionGenerators/CartesianInterpolationMotionGenerator.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/Runtime/RobotStateStreamData.h"
#include "Tests/Source/RobotModel/ModelFixtures.h"
#include "Tests/Source/Simulation/SimulationFixtures.h"
#include "Tests/TestSupport/AllocationCounter.h"

namespace Kestrova {
namespace Robotics {
namespace {

using Kestrova::Testing::threadAllocationCount;

constexpr size_t probedCycles = 200;

struct NoParameters : MotionGeneratorParametersBase<NoParameters>
{};

/// Notes the motion thread's allocation count at every step and runs a
/// Cartesian line inside, so that every cycle also solves inverse kinematics.
class ProbePoseGenerator : public MotionGenerator<Eigen::Isometry3d>
{
public:
	ProbePoseGenerator(
		std::unique_ptr<MotionGenerator<Eigen::Isometry3d>> inner, std::array<unsigned long long, probedCycles>& counts)
		: MotionGenerator(std::make_unique<NoParameters>())
		, m_inner(std::move(inner))
		, m_counts(counts)
	{}

	bool init(const RobotState& current) override { return m_inner->init(current); }
	void step(const ControlIterationInfo& info, MotionGeneratorOutput<Eigen::Isometry3d>& output) override
	{
		m_counts[m_cycle] = threadAllocationCount();
		// In a cold cycle, the state the loop keeps gets kinematics once, as when a
		// generator asks for its pose: from then on, copying a published state whose
		// kinematics a reader has filled reuses their storage.
		if (m_cycle == 3)
			info.robotState->cartesianState();
		m_inner->step(info, output);
		output.finished = ++m_cycle == probedCycles;
	}

protected:
	bool initImpl() override { return true; }

private:
	std::unique_ptr<MotionGenerator<Eigen::Isometry3d>> m_inner;
	std::array<unsigned long long, probedCycles>& m_counts;
	size_t m_cycle = 0;
};

TEST(SimulatedLoopAllocations, AWarmCycleAllocatesNothing)
{
	if (!Kestrova::Testing::allocationCountingAvailable())
		GTEST_SKIP() << "The sanitizer of this build owns malloc, so allocations cannot be counted here";
	// What the listener keeps outlives the robot, whose threads call the listener.
	constexpr size_t keptItems = 4;
	std::array<std::shared_ptr<const StreamData>, keptItems> kept;
	size_t received = 0;

	// Not started: only the motion thread publishes while the motion runs, so the
	// most states and items held at once is the same in the warm-up as in the motion.
	auto robot = Testing::createSimulatedPanda(false);
	ASSERT_TRUE(robot);
	const auto instance = robot->robotInstance();
	robot->setJointPositions(Testing::groupStateVector(*instance->model(), "ready"));
	ASSERT_EQ(robot->lastRobotState()->jointState.position.measured, robot->jointPositions());
	// Runs on the publishing thread, inside the stream's lock.
	const auto listener = robot->signalOutput.connect(
		[&](std::shared_ptr<const StreamData> item) { kept[received++ % keptItems] = std::move(item); });

	// Warm-up: more states held at once than ever below (the listener's, the reader's
	// and the one being filled), so that the stream keeps enough of them.
	{
		std::vector<std::shared_ptr<const RobotState>> held;
		for (size_t i = 0; i < keptItems + 4; ++i)
		{
			robot->publishRobotState();
			held.push_back(robot->lastRobotStateShared());
		}
	}
	robot->publishRobotState();
	const unsigned long long beforePublication = threadAllocationCount();
	robot->publishRobotState();
	const unsigned long long publication = threadAllocationCount() - beforePublication;
	RecordProperty("allocations_per_publication", static_cast<int>(publication));
	EXPECT_EQ(publication, 0u);

	std::atomic<bool> reading{true};
	std::thread reader([&] {
		while (reading.load())
		{
			if (const auto state = robot->lastRobotStateShared())
				state->base_T_effector();
			std::this_thread::sleep_for(std::chrono::microseconds(200));
		}
	});

	auto line = std::make_unique<CartesianInterpolationMotionGenerator::Parameters>();
	line->target = instance->world_T_base() * instance->forwardKinematics(robot->jointPositions())->base_T_effector.value();
	line->target.translation() += Eigen::Vector3d(100, 50, 0);
	line->translationalVelocity = 100;
	line->rotationalVelocity = 1;
	line->translationalAcceleration = 200;
	line->rotationalAcceleration = 1;
	std::array<unsigned long long, probedCycles> counts{};
	auto result = robot->startMotion(
		std::make_unique<ProbePoseGenerator>(std::make_unique<CartesianInterpolationMotionGenerator>(std::move(line)), counts));
	ASSERT_TRUE(result);
	const bool ended = result->wait_for(std::chrono::seconds(30)) == std::future_status::ready;
	reading.store(false);
	reader.join();
	ASSERT_TRUE(ended);
	ASSERT_TRUE(result->get());
	listener->disconnect();

	// The first cycles size what the loop keeps; the rest are warm.
	unsigned long long warmAllocations = 0;
	for (size_t cycle = 10; cycle + 1 < probedCycles; ++cycle)
	{
		EXPECT_EQ(counts[cycle + 1] - counts[cycle], 0u) << "cycle " << cycle;
		warmAllocations += counts[cycle + 1] - counts[cycle];
	}
	RecordProperty("allocations_per_warm_cycle_total", static_cast<int>(warmAllocations));
}

}  // namespace
}  // namespace Robotics
}  // namespace Kestrova
