// One control-cycle step of each generator on the Panda: the step must fit in
// the 1 ms cycle of the robot's real-time loop with room to spare.

#include <benchmark/benchmark.h>

#include "Source/Control/MotionGenerators/CartesianInterpolationJointMotionGenerator.h"
#include "Source/Control/MotionGenerators/CartesianInterpolationMotionGenerator.h"
#include "Source/Control/MotionGenerators/JointPositionMotionGenerator.h"
#include "Source/Runtime/RobotInstance.h"
#include "Tests/Source/RobotModel/ModelFixtures.h"
#include "Tests/TestSupport/AllocationCounter.h"

namespace Kestrova {
namespace Robotics {
namespace {

struct Panda
{
	Panda()
		: instance(
			  std::make_shared<RobotInstance>(std::make_shared<const RobotModel>(Testing::loadEmbedded(Testing::pandaArm()))))
		, ready(Testing::groupStateVector(*instance->model(), "ready"))
	{
		JointState joints;
		joints.position.measured = ready;
		state.emplace(instance, joints, std::nullopt, 0, 0);
		effector = instance->forwardKinematics(ready)->base_T_effector.value();
	}

	std::shared_ptr<RobotInstance> instance;
	Eigen::VectorXd ready;
	std::optional<RobotState> state;
	Eigen::Isometry3d effector;
};

const Panda& panda()
{
	static const Panda robot;
	return robot;
}

/// Steps the generator through the middle of a motion, one cycle per iteration.
template <typename T>
void stepThroughMotion(benchmark::State& state, MotionGenerator<T>& generator)
{
	ControlIterationInfo info;
	info.robotState = *panda().state;
	if (!generator.init(*panda().state))
	{
		state.SkipWithError("the motion was refused");
		return;
	}
	// Stepped into one output, as the drivers do; the first step sizes it.
	MotionGeneratorOutput<T> output;
	generator.step(info, output);
	const unsigned long long allocationsBefore = Kestrova::Testing::threadAllocationCount();
	for (auto _ : state)
	{
		++info.iteration;
		info.timeSinceStart = 0.5 + 1e-6 * (info.iteration % 1000);
		generator.step(info, output);
		benchmark::DoNotOptimize(output);
	}
	const auto steps = static_cast<double>(state.iterations());
	state.counters["allocations_per_step"] =
		steps > 0 ? static_cast<double>(Kestrova::Testing::threadAllocationCount() - allocationsBefore) / steps : 0.0;
}

std::unique_ptr<CartesianInterpolationMotionGenerator::Parameters> line()
{
	auto parameters = std::make_unique<CartesianInterpolationMotionGenerator::Parameters>();
	parameters->target = panda().effector;
	parameters->target.translation() += Eigen::Vector3d(150, 100, -100);
	parameters->translationalVelocity = 100;
	parameters->rotationalVelocity = 1;
	parameters->translationalAcceleration = 100;
	parameters->rotationalAcceleration = 1;
	return parameters;
}

void JointPositionStep(benchmark::State& state)
{
	auto parameters = std::make_unique<JointPositionMotionGenerator::Parameters>();
	parameters->targetJointPositions = panda().ready;
	parameters->targetJointPositions(0) += 1.0;
	parameters->rotationalVelocity = 1;
	parameters->rotationalAcceleration = 1;
	JointPositionMotionGenerator generator(std::move(parameters));
	stepThroughMotion(state, generator);
}
BENCHMARK(JointPositionStep);

void CartesianPoseStep(benchmark::State& state)
{
	CartesianInterpolationMotionGenerator generator(line());
	stepThroughMotion(state, generator);
}
BENCHMARK(CartesianPoseStep);

/// Includes one inverse kinematics per cycle, seeded with the cycle's joints.
void CartesianJointStep(benchmark::State& state)
{
	CartesianInterpolationJointMotionGenerator generator(line());
	stepThroughMotion(state, generator);
}
BENCHMARK(CartesianJointStep);

}  // namespace
}  // namespace Robotics
}  // namespace Kestrova

BENCHMARK_MAIN();
