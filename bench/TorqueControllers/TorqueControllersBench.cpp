// One control cycle of the torque controllers on a seven-joint arm, dynamics
// given: the controllers' own work (pseudo-inverse, projections, saturation),
// which must fit well inside a 1 ms cycle beside the robot's dynamics.
#include <benchmark/benchmark.h>

#include "Source/Control/TorqueControllers/CartesianImpedanceController.h"
#include "Source/Control/TorqueControllers/ConstantForceTorqueController.h"
#include "Tests/Source/TorqueControllers/TorqueControllerFixtures.h"
#include "Tests/TestSupport/AllocationCounter.h"

namespace {

using namespace Kestrova::Robotics;
using namespace Kestrova::Robotics::Testing;

// Joint count shared by the Jacobian's columns, the Coriolis and gravity vectors and the robot
// state, so every controller sees consistent sizes.
constexpr int joints = 7;

/// The fixture's dynamics answering in place, as a robot's own computation can.
struct InPlaceDynamics : FakeDynamics
{
	// Each override copies the fixture's stored value into the caller's buffer and returns no
	// error; the stored optionals are dereferenced, so they must be set before any cycle, as the
	// arm's constructor does.
	std::optional<ErrorFrontEnd> computeCoriolisInto(const RobotState&, Source, Eigen::VectorXd& torques) override
	{
		torques = *coriolis;
		return std::nullopt;
	}
	std::optional<ErrorFrontEnd> computeJacobianInto(
		const RobotState&, Source, Eigen::Matrix<double, 6, Eigen::Dynamic>& result) override
	{
		result = *jacobian;
		return std::nullopt;
	}
	std::optional<ErrorFrontEnd> computeGravityInto(const RobotState&, Source, Eigen::VectorXd& torques) override
	{
		torques = *gravity;
		return std::nullopt;
	}
};

struct SevenJointArm
{
	SevenJointArm()
	{
		// Random entries sized 6 by joints; only the shapes need to match the arm.
		dynamics.jacobian = Eigen::Matrix<double, 6, Eigen::Dynamic>::Random(6, joints);
		dynamics.coriolis = Eigen::VectorXd::Random(joints);
		dynamics.gravity = Eigen::VectorXd::Random(joints);
		StateRecipe recipe = restingRecipe(joints, translation(400, 0, 300));
		recipe.velocities = Eigen::VectorXd::Constant(joints, 0.01);
		info.robotState = makeState(instance, recipe);
		info.tau_desired = Eigen::VectorXd::Zero(joints);
		info.dt = 0.001;
		info.timeSinceStart = 1.0;
	}

	// The arm instance is initialised before the constructor body runs, which builds the resting
	// state from it.
	std::shared_ptr<RobotInstance> instance = serialArmInstance(joints);
	InPlaceDynamics dynamics;
	ControlIterationInfo info;
	// Offset by (5, 3, -2) from the resting translation (400, 0, 300), so each cycle works on a
	// small nonzero error.
	const Eigen::Isometry3d setpoint = translation(405, 3, 298);
};

/// Cycles into one output, as a control loop does, and reports the allocations per cycle.
void cycleThrough(benchmark::State& state, CartesianSetpointTorqueController& controller, const SevenJointArm& arm)
{
	TorqueControllerOutput output;
	// One cycle before counting lets the output and the controller's buffers take their sizes, so
	// only warm cycles are measured.
	controller.cycle(arm.info, arm.setpoint, output);
	const unsigned long long allocationsBefore = Kestrova::Testing::threadAllocationCount();
	for (auto _ : state)
	{
		controller.cycle(arm.info, arm.setpoint, output);
		benchmark::DoNotOptimize(output);
	}
	const auto cycles = static_cast<double>(state.iterations());
	// Allocations since the warm-up divided by iterations, e.g. 0 over 1000 cycles gives 0; zero
	// iterations report 0 instead of dividing by zero.
	state.counters["allocations_per_cycle"] =
		cycles > 0 ? static_cast<double>(Kestrova::Testing::threadAllocationCount() - allocationsBefore) / cycles : 0.0;
}

void BM_CartesianImpedanceCycle(benchmark::State& state)
{
	SevenJointArm arm;
	CartesianImpedanceController controller(std::make_unique<CartesianImpedanceController::Parameters>(), arm.dynamics);
	if (!controller.init(*arm.info.robotState))
		state.SkipWithError("init failed");
	cycleThrough(state, controller, arm);
}
BENCHMARK(BM_CartesianImpedanceCycle)->Unit(benchmark::kMicrosecond);

void BM_ConstantForceCycle(benchmark::State& state)
{
	SevenJointArm arm;
	ConstantForceTorqueController controller(std::make_unique<ConstantForceTorqueController::Parameters>(), arm.dynamics);
	if (!controller.init(*arm.info.robotState))
		state.SkipWithError("init failed");
	cycleThrough(state, controller, arm);
}
BENCHMARK(BM_ConstantForceCycle)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
