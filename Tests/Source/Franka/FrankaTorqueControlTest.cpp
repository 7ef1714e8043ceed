#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include <franka/exception.h>
#include <franka/robot.h>

#include "Source/Control/TorqueControllers/CartesianImpedanceController.h"
#include "Source/Franka/FrankaControlStream.h"
#include "Source/Franka/FrankaConversions.h"
#include "Source/Franka/FrankaRunner.h"
#include "Source/Runtime/RobotInstance.h"
#include "Support/franka/simulation/SimulatedPanda.h"
#include "Support/franka/simulation/SimulatedPandaRegistry.h"
#include "Tests/Source/Franka/FrankaTestSupport.h"
#include "Tests/Source/Simulation/SimulationFixtures.h"

namespace Kestrova {
namespace Robotics {
namespace {

using franka::simulation::ScopedSimulatedPanda;
using Testing::eventually;
using Vector7d = Eigen::Matrix<double, 7, 1>;

/// The plug-in's state of one torque-loop cycle: the driver's conversion plus
/// what a torque loop needs and the conversion leaves out (the torque the robot
/// was last commanded, without gravity, which the robot compensates itself).
class TorqueLoopState
{
public:
	TorqueLoopState(const franka::RobotState& first, const std::shared_ptr<const RobotInstance>& instance)
		: m_state(frankaRobotStateToRobotState(first, instance))
		, m_instance(instance)
	{
		update(first);
	}

	const RobotState& update(const franka::RobotState& state)
	{
		updateRobotStateFromFranka(m_state, state, m_instance->flange_T_effector_override());
		m_state.jointState.desiredTorqueWithoutGravity = Eigen::Map<const Vector7d>(state.tau_J_d.data());
		return m_state;
	}

	const RobotState& state() const { return m_state; }

private:
	RobotState m_state;
	std::shared_ptr<const RobotInstance> m_instance;
};

double rotationAngle(const Eigen::Isometry3d& a, const Eigen::Isometry3d& b)
{
	return Eigen::AngleAxisd(a.linear().transpose() * b.linear()).angle();
}

/// The runner answers dynamics with the robot model when the robot's own model
/// cannot serve (the plug-in's states carry no native robot state); the model's
/// gravity and Coriolis torques are those of the robot's own model.
TEST(FrankaTorqueControl, ModelFallbackDynamicsAgreeWithTheRobotsModel)
{
	ScopedSimulatedPanda panda(Testing::testAddress());
	auto stream = Testing::createControlStream(panda.address());
	ASSERT_TRUE(stream);
	ASSERT_TRUE(eventually([&] { return static_cast<bool>(stream->lastRobotState()); }));
	const std::shared_ptr<const RobotInstance> instance = stream->lastRobotState()->instance;
	franka::Robot robot(panda.address());
	const franka::Model model = robot.loadModel();

	franka::RobotState state = robot.readOnce();
	for (const auto& [q, dq] : {std::pair<Vector7d, Vector7d>{Vector7d::Map(state.q.data()), Vector7d::Zero()},
			 {(Vector7d() << 0.4, -0.2, 0.3, -1.8, -0.5, 1.2, 0.9).finished(),
				 (Vector7d() << 0.5, -0.4, 0.6, 0.3, -0.8, 0.7, 1.1).finished()}})
	{
		Vector7d::Map(state.q.data()) = q;
		Vector7d::Map(state.dq.data()) = dq;
		const RobotState converted = frankaRobotStateToRobotState(state, instance);
		for (const auto source : {DynamicsInterface::NativeWithModelFallback, DynamicsInterface::Model})
		{
			const auto gravity = stream->runner().computeGravity(converted, source);
			const auto coriolis = stream->runner().computeCoriolis(converted, source);
			ASSERT_TRUE(gravity) << gravity.error().message();
			ASSERT_TRUE(coriolis) << coriolis.error().message();
			const Vector7d expectedGravity = Vector7d::Map(model.gravity(state).data());
			const Vector7d expectedCoriolis = Vector7d::Map(model.coriolis(state).data());
			EXPECT_LT((gravity.value() - expectedGravity).cwiseAbs().maxCoeff(), 1e-6) << gravity.value().transpose();
			EXPECT_LT((coriolis.value() - expectedCoriolis).cwiseAbs().maxCoeff(), 1e-6) << coriolis.value().transpose();
		}
	}
}

/// What one torque loop of the hold-and-push scenario showed.
struct HoldAndPush
{
	/// mm; before the push, and from the push on.
	double heldDeviation = 0.0;
	double pushedDeviation = 0.0;
	Eigen::Isometry3d setpoint = Eigen::Isometry3d::Identity();
	Eigen::Isometry3d reached = Eigen::Isometry3d::Identity();
	std::string controllerFailure;
	/// Why the loop ended early, empty when it ran to its end.
	std::string reflex;
};

/// Holds the effector where the loop starts with the plug-in's controller, pushes
/// the shoulder and elbow for 0.2 s after 1 s, and ends after 4.5 s of robot time.
HoldAndPush holdAndPush(franka::Robot& robot, franka::simulation::SimulatedPanda& panda, FrankaRunner& dynamics,
	const std::shared_ptr<const RobotInstance>& instance)
{
	HoldAndPush result;
	TorqueLoopState loopState(robot.readOnce(), instance);
	auto parameters = std::make_unique<CartesianImpedanceController::Parameters>();
	parameters->translationalStiffness = Eigen::Vector3d::Constant(400.0);
	CartesianImpedanceController controller(std::move(parameters), dynamics);
	if (!controller.init(loopState.state()))
	{
		result.controllerFailure = "the controller did not start";
		return result;
	}
	result.setpoint = *loopState.state().world_T_refFrame(ReferenceFrame::Effector);

	// Robot time, s.
	constexpr double pushStart = 1.0;
	constexpr double pushEnd = 1.2;
	constexpr double end = 4.5;
	const std::array<double, 7> push{{0.0, 4.0, 0.0, 2.0, 0.0, 0.0, 0.0}};
	bool pushing = false;
	ControlIterationInfo info;
	info.iteration = -1;
	const auto callback = [&](const franka::RobotState& state, franka::Duration period) -> franka::Torques {
		info.robotState = loopState.update(state);
		info.dt = period.toSec();
		info.timeSinceStart += info.dt;
		++info.iteration;
		const double t = info.timeSinceStart;
		const bool pushNow = t >= pushStart && t < pushEnd;
		if (pushNow != pushing)
		{
			panda.setExternalTorque(pushNow ? push : std::array<double, 7>{});
			pushing = pushNow;
		}
		const double deviation =
			(loopState.state().world_T_refFrame(ReferenceFrame::Effector)->translation() - result.setpoint.translation()).norm();
		double& largest = t < pushStart ? result.heldDeviation : result.pushedDeviation;
		largest = std::max(largest, deviation);

		std::array<double, 7> torques{};
		const auto output = controller(info, result.setpoint);
		if (output.error)
			result.controllerFailure = "the controller failed in cycle " + std::to_string(info.iteration);
		else
			Eigen::Map<Vector7d>(torques.data()) = output.value;
		franka::Torques command(torques);
		command.motion_finished = output.error || t >= end;
		return command;
	};
	try
	{
		robot.control(callback, false);
	}
	catch (const franka::Exception& exception)
	{
		result.reflex = "after " + std::to_string(info.timeSinceStart) + " s: " + exception.what();
	}
	panda.setExternalTorque({});
	result.reached = *loopState.state().world_T_refFrame(ReferenceFrame::Effector);
	return result;
}

/// The plug-in's Cartesian impedance controller runs in the simulated Panda's
/// torque loop, with the dynamics of the Control stream's runner (the robot
/// model's Jacobian and Coriolis terms, since the plug-in's states carry no
/// native robot state). It holds the effector where the loop started, gives way
/// to a push on the shoulder and elbow, and comes back once the push is over,
/// without a reflex.
TEST(FrankaTorqueControl, CartesianImpedanceHoldsThePoseAndComesBackAfterAPush)
{
	ScopedSimulatedPanda panda(Testing::testAddress());
	auto stream = Testing::createControlStream(panda.address());
	ASSERT_TRUE(stream);
	ASSERT_TRUE(eventually([&] { return static_cast<bool>(stream->lastRobotState()); }));
	franka::Robot robot(panda.address());

	// A machine that stalls this client for 100 ms makes the robot stop for lack
	// of commands, like a real one; that says nothing about the controller, so
	// the scenario runs again. Every other reflex fails the test.
	HoldAndPush result;
	for (int attempt = 0; attempt < 3; ++attempt)
	{
		result = holdAndPush(robot, *panda, stream->runner(), stream->lastRobotState()->instance);
		if (result.reflex.find("communication_constraints_violation") == std::string::npos)
			break;
		robot.automaticErrorRecovery();
		ASSERT_TRUE(eventually([&] { return robot.readOnce().robot_mode == franka::RobotMode::kIdle; }));
	}
	ASSERT_EQ(result.reflex, "");
	EXPECT_EQ(result.controllerFailure, "");

	EXPECT_LT(result.heldDeviation, 0.01) << "mm, before the push";
	EXPECT_GT(result.pushedDeviation, 2.0) << "mm: the push moved the effector";
	EXPECT_LT(result.pushedDeviation, 100.0) << "mm";
	EXPECT_LT((result.reached.translation() - result.setpoint.translation()).norm(), 0.2) << "mm, back after the push";
	EXPECT_LT(rotationAngle(result.reached, result.setpoint), 1e-3);
	const franka::RobotState last = robot.readOnce();
	EXPECT_LT(Eigen::Map<const Vector7d>(last.dq.data()).cwiseAbs().maxCoeff(), 0.01) << "rad/s, at rest again";
	EXPECT_EQ(last.robot_mode, franka::RobotMode::kIdle);
}

}  // namespace
}  // namespace Robotics
}  // namespace Kestrova
