// The simulated Panda's motion loop: a warm cycle allocates nothing besides the
// publication of its new state (a new immutable state shared with the listeners).
#include <array>
#include <chrono>
#include <future>
#include <memory>

#include <gtest/gtest.h>

#include "Source/Control/MotionGenerator.h"
#include "Source/Control/MotionGenerators/CartesianInterpolationMotionGenerator.h"
#include "Source/Runtime/RobotInstance.h"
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
	MotionGeneratorOutput<Eigen::Isometry3d> operator()(const ControlIterationInfo& info) override
	{
		MotionGeneratorOutput<Eigen::Isometry3d> output;
		step(info, output);
		return output;
	}
	void step(const ControlIterationInfo& info, MotionGeneratorOutput<Eigen::Isometry3d>& output) override
	{
		m_counts[m_cycle] = threadAllocationCount();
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

TEST(SimulatedLoopAllocations, AWarmCycleAllocatesOnlyToPublishItsState)
{
	if (!Kestrova::Testing::allocationCountingAvailable())
		GTEST_SKIP() << "The sanitizer of this build owns malloc, so allocations cannot be counted here";
	auto robot = Testing::createSimulatedPanda(true);
	ASSERT_TRUE(robot);
	const auto instance = robot->robotInstance();
	robot->setJointPositions(Testing::groupStateVector(*instance->model(), "ready"));
	ASSERT_TRUE(
		Testing::eventually([&] { return robot->lastRobotState()->jointState.position.measured == robot->jointPositions(); }));

	// What handing one state to the stream's listeners costs on its own.
	robot->publishRobotState();
	const unsigned long long beforePublication = threadAllocationCount();
	robot->publishRobotState();
	const unsigned long long publication = threadAllocationCount() - beforePublication;
	RecordProperty("allocations_per_publication", static_cast<int>(publication));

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
	ASSERT_EQ(result->wait_for(std::chrono::seconds(30)), std::future_status::ready);
	ASSERT_TRUE(result->get());

	// The first cycles size what the loop keeps; the rest are warm.
	for (size_t cycle = 10; cycle + 1 < probedCycles; ++cycle)
		EXPECT_EQ(counts[cycle + 1] - counts[cycle], publication) << "cycle " << cycle;
}

}  // namespace
}  // namespace Robotics
}  // namespace Kestrova
