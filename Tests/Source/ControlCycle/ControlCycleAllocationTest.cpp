// A warm control cycle allocates nothing: every motion generator, the streaming
// generator and every torque controller, stepped into caller-owned outputs, the
// model's dynamics behind a driver without native ones, the publication of a state
// and the copy of one, with the heap allocations of the calling thread counted at
// malloc level.
#include <array>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Source/Control/MotionGenerators/CartesianInterpolationJointMotionGenerator.h"
#include "Source/Control/MotionGenerators/CartesianInterpolationMotionGenerator.h"
#include "Source/Control/MotionGenerators/FlangeMotionGenerator.h"
#include "Source/Control/MotionGenerators/HoldJointPositionMotionGenerator.h"
#include "Source/Control/MotionGenerators/JointPositionMotionGenerator.h"
#include "Source/Control/Streaming/RuckigMotionGenerators.h"
#include "Source/Control/TorqueControllers/CartesianImpedanceController.h"
#include "Source/Control/TorqueControllers/ConstantForceTorqueController.h"
#include "Source/Control/TorqueControllers/PlanarCartesianImpedanceController.h"
#include "Source/Control/TorqueControllers/UnalignedConstantForceTorqueController.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/Runtime/RobotStateStreamData.h"
#include "Tests/Source/RobotModel/ModelFixtures.h"
#include "Tests/Source/Runtime/StreamTestRobot.h"
#include "Tests/Source/TorqueControllers/TorqueControllerFixtures.h"
#include "Tests/TestSupport/AllocationCounter.h"

namespace Kestrova {
namespace Robotics {
namespace {

using Cycle = std::function<void()>;

/// The Panda at "ready", as the generators see it at the start of a motion.
struct Panda
{
	// Loads the embedded Panda model once into a shared instance and reads the "ready" group
	// state. It then builds a state from the measured joint positions alone and composes
	// world_T_base with forward kinematics at ready to get the effector's world pose.
	Panda()
		: instance(
			  std::make_shared<RobotInstance>(std::make_shared<const RobotModel>(Testing::loadEmbedded(Testing::pandaArm()))))
		, ready(Testing::groupStateVector(*instance->model(), "ready"))
	{
		JointState joints;
		joints.position.measured = ready;
		// The state is emplaced in the body, once joints holds ready, rather than in the
		// initializer list.
		state.emplace(instance, joints, std::nullopt, 0, 0);
		// The generator cases start from this world pose: line() offsets it, and the streaming
		// case moves its goal 50 along x from it.
		world_T_effector = instance->world_T_base() * instance->forwardKinematics(ready)->base_T_effector.value();
	}

	std::shared_ptr<RobotInstance> instance;
	Eigen::VectorXd ready;
	std::optional<RobotState> state;
	Eigen::Isometry3d world_T_effector;
};

// The function-local static loads the model on the first call only. Every case then copies from
// the same const robot, so no case's preparation changes what the next one starts from.
const Panda& panda()
{
	static const Panda robot;
	return robot;
}

/// Dynamics that answer fixed terms, in place when the caller's storage fits.
class InPlaceDynamics : public DynamicsInterface
{
public:
	// The Jacobian starts from Testing::identityJacobian(joints) and then has every column past
	// the sixth set to 0.1. With joints = 7 that is one column, so joints must be at least 6 for
	// rightCols.
	explicit InPlaceDynamics(int joints)
		: jacobian(Testing::identityJacobian(joints))
		, coriolis(Eigen::VectorXd::Constant(joints, 0.01))
		, gravity(Eigen::VectorXd::Constant(joints, 0.5))
	{
		jacobian.rightCols(joints - 6).setConstant(0.1);
	}

	// The Result-returning variants hand back the stored terms. The Into variants below write into
	// storage the caller already owns.
	TorquesResult computeCoriolis(const RobotState&, Source) override { return coriolis; }
	JacobianResult computeJacobian(const RobotState&, Source) override { return jacobian; }
	TorquesResult computeGravity(const RobotState&, Source) override { return gravity; }
	std::optional<ErrorFrontEnd> computeCoriolisInto(const RobotState&, Source, Eigen::VectorXd& out) override
	{
		// Eigen assignment keeps out's buffer when the sizes already match. So only the first call
		// into empty storage allocates, and later calls only copy values.
		out = coriolis;
		return std::nullopt;
	}
	std::optional<ErrorFrontEnd> computeJacobianInto(
		const RobotState&, Source, Eigen::Matrix<double, 6, Eigen::Dynamic>& out) override
	{
		out = jacobian;
		return std::nullopt;
	}
	std::optional<ErrorFrontEnd> computeGravityInto(const RobotState&, Source, Eigen::VectorXd& out) override
	{
		out = gravity;
		return std::nullopt;
	}

	Eigen::Matrix<double, 6, Eigen::Dynamic> jacobian;
	Eigen::VectorXd coriolis;
	Eigen::VectorXd gravity;
};

/// A generator in the middle of its motion, stepped as a driver steps it.
template <typename T>
Cycle generatorCycle(std::shared_ptr<MotionGenerator<T>> generator)
{
	// init runs before any counting, against the shared ready state. info and output are
	// shared_ptr so that the returned cycle keeps reusing the same objects, and whatever output
	// sizes in the warm-up stays sized.
	EXPECT_TRUE(generator->init(*panda().state));
	auto info = std::make_shared<ControlIterationInfo>();
	info->robotState = *panda().state;
	auto output = std::make_shared<MotionGeneratorOutput<T>>();
	return [generator, info, output] {
		++info->iteration;
		// Starting at 0.2 keeps each step mid-motion. The test makes 8 calls, so iteration 1 gives
		// 0.201 s and iteration 8 gives 0.208 s, with a constant 1 ms dt.
		info->timeSinceStart = 0.2 + 1e-3 * info->iteration;
		info->dt = 1e-3;
		generator->step(*info, *output);
		EXPECT_FALSE(output->error);
	};
}

// The target is the ready effector pose moved by (150, 100, -100) and turned 0.3 rad.
std::unique_ptr<CartesianInterpolationMotionGenerator::Parameters> line()
{
	auto parameters = std::make_unique<CartesianInterpolationMotionGenerator::Parameters>();
	parameters->target = panda().world_T_effector;
	parameters->target.translation() += Eigen::Vector3d(150, 100, -100);
	// Left-multiplying applies the turn about the world's z axis rather than the effector's own.
	parameters->target.linear() = Eigen::AngleAxisd(0.3, Eigen::Vector3d::UnitZ()) * parameters->target.linear();
	parameters->translationalVelocity = 100;
	parameters->rotationalVelocity = 1;
	parameters->translationalAcceleration = 200;
	parameters->rotationalAcceleration = 1;
	return parameters;
}

/// A seven-joint arm for the torque controllers, resting at an effector pose it reports.
struct Arm
{
	// The state comes from a recipe resting at translation (400, 0, 300), with velocities of 0.01
	// and measured torques of 0.4 on every joint. Members are initialized in declaration order, so
	// instance is built before dynamics.
	Arm()
		: instance(Testing::serialArmInstance(joints))
		, dynamics(joints)
	{
		Testing::StateRecipe recipe = Testing::restingRecipe(joints, Testing::translation(400, 0, 300));
		recipe.velocities = Eigen::VectorXd::Constant(joints, 0.01);
		recipe.measuredTorque = Eigen::VectorXd::Constant(joints, 0.4);
		recipe.commandedEffector = Testing::translation(400, 0, 300);
		// The desired effector differs from the commanded one by 0.05 along z.
		recipe.desiredEffector = Testing::translation(400, 0, 300.05);
		info.robotState = Testing::makeState(instance, recipe);
		info.tau_desired = Eigen::VectorXd::Constant(joints, 0.2);
		info.dt = 0.001;
		info.timeSinceStart = 1.0;
	}

	static constexpr int joints = 7;
	std::shared_ptr<RobotInstance> instance;
	InPlaceDynamics dynamics;
	ControlIterationInfo info;
	TorqueControllerOutput output;
	// The setpoint lies (5, 3, -2) from the resting pose, so each cycle sees the same nonzero
	// Cartesian offset.
	const Eigen::Isometry3d setpoint = Testing::translation(405, 3, 298);
};

// The controller takes ownership of parameters, or of default-constructed parameters when none are
// given, through the unique_ptr.
template <typename Controller>
Cycle setpointControllerCycle(typename Controller::Parameters* parameters = nullptr)
{
	auto arm = std::make_shared<Arm>();
	auto controller = std::make_shared<Controller>(
		std::unique_ptr<typename Controller::Parameters>(parameters ? parameters : new typename Controller::Parameters()),
		arm->dynamics);
	EXPECT_TRUE(controller->init(*arm->info.robotState));
	// The cycle captures arm as well as controller, so the Arm whose dynamics went to the
	// constructor lives as long as the cycle does.
	return [arm, controller] {
		controller->cycle(arm->info, arm->setpoint, arm->output);
		EXPECT_FALSE(arm->output.error);
	};
}

// The pointer is returned raw. setpointControllerCycle takes ownership of it by wrapping it in a
// unique_ptr.
PlanarCartesianImpedanceController::Parameters* planarParameters()
{
	auto* parameters = new PlanarCartesianImpedanceController::Parameters();
	parameters->normalStiffness = 10.0;
	parameters->planarStiffness = Eigen::Vector2d(150, 150);
	parameters->rotationalStiffness = Eigen::Vector3d(30, 30, 30);
	parameters->referenceFrame = ReferenceFrame::Effector;
	parameters->axis = Axis::Z;
	return parameters;
}

/// A driver's publication of one state per cycle, filled in a state it published
/// before, to a listener that keeps the last two items it got.
Cycle publicationCycle()
{
	// The stream, instance and the listener's bookkeeping live in one heap object, shared by the
	// returned cycle.
	struct Publisher
	{
		Testing::TestRobotStream stream;
		std::shared_ptr<RobotInstance> instance = Testing::twoJointInstance();
		std::array<std::shared_ptr<const StreamData>, 2> kept;
		size_t received = 0;
		double value = 0.0;
	};
	auto publisher = std::make_shared<Publisher>();
	EXPECT_TRUE(publisher->stream.init(publisher->instance));
	// The handler uses a raw pointer. The object it points to owns the stream, and is kept alive
	// by the cycle that drives each publication.
	Publisher* p = publisher.get();
	// Items alternate between two slots: received 0 goes to slot 0, 1 to slot 1, and 2 back to
	// slot 0. Each new item releases the one from two publications before.
	publisher->stream.signalOutput.connect([p](std::shared_ptr<const StreamData> item) { p->kept[p->received++ % 2] = item; });
	return [publisher] {
		// A null result means no published state can be reused yet. Those first cycles build a new
		// state, which the warm-up absorbs before counting starts.
		std::shared_ptr<RobotState> state = publisher->stream.reusableState();
		if (!state)
			state = std::make_shared<RobotState>(publisher->instance);
		// Each cycle publishes a different value. setConstant writes into the existing position
		// vector without resizing it.
		publisher->value += 1e-3;
		state->jointState.position.measured.setConstant(publisher->value);
		publisher->stream.publishReusableData(std::move(state));
	};
}

/// The copy a loop makes of the last published state into the one it keeps, the
/// source's kinematics computed by a reader.
Cycle stateCopyCycle()
{
	// cartesianState() fills the source's kinematics, as a reader would. Copy-assigning it then
	// has to carry that cached data into kept.
	auto source = std::make_shared<RobotState>(*panda().state);
	EXPECT_TRUE(source->cartesianState().has_value());
	// kept starts as an empty state of the instance, so only the first copies size its storage.
	auto kept = std::make_shared<RobotState>(panda().instance);
	return [source, kept] { *kept = *source; };
}

/// A driver without native dynamics: the fallback source answers from the model.
template <typename Value>
Cycle modelFallbackCycle(
	std::optional<ErrorFrontEnd> (DynamicsInterface::*term)(const RobotState&, DynamicsInterface::Source, Value&))
{
	// term points to one of the Into methods. Value is deduced from its output parameter: a
	// VectorXd for gravity and Coriolis, a 6-by-n matrix for the Jacobian.
	auto dynamics = std::make_shared<DynamicsInterfaceWithFallback>();
	auto state = std::make_shared<RobotState>(*panda().state);
	// Every joint gets a velocity of 0.1, so the Coriolis case works from nonzero velocities.
	state->jointState.velocity =
		JointQuantities{Eigen::VectorXd::Constant(panda().ready.size(), 0.1), std::nullopt, std::nullopt};
	// value starts empty. The first call sizes it and later calls write into that storage.
	auto value = std::make_shared<Value>();
	return [dynamics, state, value, term] {
		const auto error = ((*dynamics).*term)(*state, DynamicsInterface::NativeWithModelFallback, *value);
		// gtest evaluates the streamed message only when the expectation fails, that is only when
		// error holds a value.
		EXPECT_FALSE(error) << error->message();
	};
}

// prepare does all setup and returns the cycle. Its allocations happen before the counter is read,
// and name labels failures through SCOPED_TRACE.
struct CycleCase
{
	std::string name;
	std::function<Cycle()> prepare;
};

// The list is rebuilt on each call. Only the returned cycles, not these lambdas, run inside the
// counted region.
std::vector<CycleCase> cycleCases()
{
	return {
		{"hold joint position",
			[] {
				auto parameters = std::make_unique<HoldJointPositionMotionGenerator::Parameters>();
				parameters->limited = false;
				return generatorCycle<Eigen::VectorXd>(std::make_shared<HoldJointPositionMotionGenerator>(std::move(parameters)));
			}},
		{"joint position",
			[] {
				auto parameters = std::make_unique<JointPositionMotionGenerator::Parameters>();
				parameters->targetJointPositions = panda().ready;
				// The target is ready with joint 0 moved by 1.0, so the motion has somewhere to go
				// after 0.2 s.
				parameters->targetJointPositions(0) += 1.0;
				parameters->rotationalVelocity = 1;
				parameters->rotationalAcceleration = 1;
				parameters->translationalVelocity = 100;
				parameters->translationalAcceleration = 100;
				return generatorCycle<Eigen::VectorXd>(std::make_shared<JointPositionMotionGenerator>(std::move(parameters)));
			}},
		{"flange",
			[] {
				auto parameters = std::make_unique<FlangeMotionGenerator::Parameters>();
				parameters->velocity = 0.5;
				parameters->angle = 1.0;
				parameters->rotationalVelocity = 1;
				parameters->rotationalAcceleration = 1;
				return generatorCycle<Eigen::VectorXd>(std::make_shared<FlangeMotionGenerator>(std::move(parameters)));
			}},
		{"Cartesian interpolation",
			[] { return generatorCycle<Eigen::Isometry3d>(std::make_shared<CartesianInterpolationMotionGenerator>(line())); }},
		{"Cartesian interpolation in joints",
			[] { return generatorCycle<Eigen::VectorXd>(std::make_shared<CartesianInterpolationJointMotionGenerator>(line())); }},
		{"streaming",
			[] {
				auto generator = std::make_shared<RuckigCartesianStreamingMotionGenerator>(
					std::make_unique<RuckigCartesianStreamingMotionGenerator::Parameters>(1, 0, 1, 0, 10, 0.001),
					panda().instance);
				// The goal is set through updateGoal before generatorCycle calls init.
				Eigen::Isometry3d goal = panda().world_T_effector;
				goal.translation() += Eigen::Vector3d(50, 0, 0);
				generator->updateGoal(goal);
				return generatorCycle<Eigen::VectorXd>(generator);
			}},
		{"Cartesian impedance", [] { return setpointControllerCycle<CartesianImpedanceController>(); }},
		{"planar Cartesian impedance",
			[] { return setpointControllerCycle<PlanarCartesianImpedanceController>(planarParameters()); }},
		{"constant force", [] { return setpointControllerCycle<ConstantForceTorqueController>(); }},
		{"unaligned constant force",
			[] {
				auto arm = std::make_shared<Arm>();
				auto controller = std::make_shared<UnalignedConstantForceTorqueController>(
					std::make_unique<UnalignedConstantForceTorqueController::Parameters>(), arm->dynamics);
				EXPECT_TRUE(controller->init(*arm->info.robotState));
				return Cycle([arm, controller] {
					// This controller's cycle takes no setpoint, unlike the ones built through
					// setpointControllerCycle.
					controller->cycle(arm->info, arm->output);
					EXPECT_FALSE(arm->output.error);
				});
			}},
		{"null torque",
			[] {
				auto arm = std::make_shared<Arm>();
				// The null torque controller is built from Cartesian impedance parameters. It is
				// the only case whose cycle does not check output.error.
				auto controller = std::make_shared<NullTorqueController>(
					std::make_unique<CartesianImpedanceController::Parameters>(), arm->dynamics);
				EXPECT_TRUE(controller->init(*arm->info.robotState));
				return Cycle([arm, controller] { controller->cycle(arm->info, arm->output); });
			}},
		{"state publication", publicationCycle},
		{"state copy with kinematics", stateCopyCycle},
		{"model Jacobian without native dynamics", [] { return modelFallbackCycle(&DynamicsInterface::computeJacobianInto); }},
		{"model gravity without native dynamics", [] { return modelFallbackCycle(&DynamicsInterface::computeGravityInto); }},
		{"model Coriolis without native dynamics", [] { return modelFallbackCycle(&DynamicsInterface::computeCoriolisInto); }},
	};
}

// Allocations are counted per calling thread, so only what each cycle does on this thread counts.
// When the counter is unavailable the whole test is skipped.
TEST(ControlCycleAllocations, AWarmCycleAllocatesNothing)
{
	if (!Kestrova::Testing::allocationCountingAvailable())
		GTEST_SKIP() << "The sanitizer of this build owns malloc, so allocations cannot be counted here";
	for (const CycleCase& cycleCase : cycleCases())
	{
		SCOPED_TRACE(cycleCase.name);
		// Preparation runs before the counter is read, so its allocations are excluded.
		const Cycle cycle = cycleCase.prepare();
		// The first cycles may size what they keep.
		for (int warmUp = 0; warmUp < 3; ++warmUp)
			cycle();
		// The baseline is taken after three warm-up cycles. The five cycles that follow must leave
		// the count unchanged.
		const unsigned long long before = Kestrova::Testing::threadAllocationCount();
		for (int warm = 0; warm < 5; ++warm)
			cycle();
		EXPECT_EQ(Kestrova::Testing::threadAllocationCount() - before, 0u);
	}
}

}  // namespace
}  // namespace Robotics
}  // namespace Kestrova
