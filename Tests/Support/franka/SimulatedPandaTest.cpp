#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <franka/exception.h>
#include <franka/model.h>
#include <franka/robot.h>

#include "Support/franka/simulation/SimulatedPanda.h"
#include "Support/franka/simulation/SimulatedPandaRegistry.h"

namespace {

using franka::simulation::ScopedSimulatedPanda;
using franka::simulation::SimulatedPanda;

/// Waits until the condition holds or the time is up; its last answer.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(5))
{
	const auto deadline = std::chrono::steady_clock::now() + timeout;
	while (!condition())
	{
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return true;
}

/// A smooth joint motion (cosine blend over `seconds`) of every joint by `offset` rad.
std::function<franka::JointPositions(const franka::RobotState&, franka::Duration)> blend(
	double offset, double seconds, std::array<double, 7>* start)
{
	auto time = std::make_shared<double>(0.0);
	auto from = std::make_shared<std::array<double, 7>>();
	return [=](const franka::RobotState& state, franka::Duration period) {
		if (*time == 0.0 && period.toMSec() == 0)
		{
			*from = state.q_d;
			if (start)
				*start = state.q_d;
		}
		*time += period.toSec();
		const double s = std::min(*time / seconds, 1.0);
		const double factor = 0.5 * (1.0 - std::cos(M_PI * s));
		std::array<double, 7> q = *from;
		for (double& value : q)
			value += offset * factor;
		franka::JointPositions command(q);
		command.motion_finished = s >= 1.0;
		return command;
	};
}

TEST(SimulatedPandaLayer, AnAddressNobodyServesIsUnreachable)
{
	EXPECT_THROW(franka::Robot("198.51.100.7"), franka::NetworkException);
	ScopedSimulatedPanda panda("sim-unreachable-then-served");
	franka::Robot robot(panda.address());
	const franka::RobotState first = robot.readOnce();
	const franka::RobotState second = robot.readOnce();
	EXPECT_EQ(first.robot_mode, franka::RobotMode::kIdle);
	EXPECT_GT(second.time.toMSec(), first.time.toMSec());
	// A default state has no identity poses; a robot's state has.
	EXPECT_DOUBLE_EQ(first.F_T_EE[15], 1.0);
	EXPECT_THROW(ScopedSimulatedPanda("sim-unreachable-then-served"), std::runtime_error);
}

TEST(SimulatedPandaLayer, SmoothJointMotionEndsAtItsTargetAndTheRobotIsIdleAgain)
{
	ScopedSimulatedPanda panda("sim-smooth-motion");
	franka::Robot robot(panda.address());
	std::array<double, 7> start{};
	robot.control(blend(0.2, 1.0, &start), franka::ControllerMode::kJointImpedance, false);
	const franka::RobotState after = robot.readOnce();
	EXPECT_EQ(after.robot_mode, franka::RobotMode::kIdle);
	for (int i = 0; i < 7; ++i)
		EXPECT_NEAR(after.q[i], start[i] + 0.2, 1e-12);
	EXPECT_EQ(panda->lastControllerMode(), franka::ControllerMode::kJointImpedance);
}

/// Commands that break a limit end the loop with a reflex; recovery brings the robot back.
TEST(SimulatedPandaLayer, LimitViolationsEndWithAReflexAndRecoveryClearsIt)
{
	struct Case
	{
		const char* name;
		std::function<void(franka::Robot&)> run;
	};
	const std::vector<Case> cases = {
		{"joint jump",
			[](franka::Robot& robot) {
				robot.control(
					[](const franka::RobotState& state, franka::Duration) {
						std::array<double, 7> q = state.q_d;
						q[0] += 0.1;
						return franka::JointPositions(q);
					},
					franka::ControllerMode::kJointImpedance, false);
			}},
		{"pose that is no rigid transform",
			[](franka::Robot& robot) {
				robot.control(
					[](const franka::RobotState& state, franka::Duration) {
						std::array<double, 16> pose = state.O_T_EE_c;
						pose[0] = 2.0;
						return franka::CartesianPose(pose);
					},
					franka::ControllerMode::kCartesianImpedance, false);
			}},
		{"torque step faster than the torque rate",
			[](franka::Robot& robot) {
				robot.control(
					[](const franka::RobotState&, franka::Duration) {
						return franka::Torques(std::array<double, 7>{{0.0, 0.0, 0.0, 0.0, 5.0, 0.0, 0.0}});
					},
					false);
			}},
		{"torque above the joint limit",
			[](franka::Robot& robot) {
				robot.control([](const franka::RobotState&, franka::Duration) {
					return franka::Torques(std::array<double, 7>{{0.0, 0.0, 0.0, 0.0, 20.0, 0.0, 0.0}});
				});
			}},
	};
	ScopedSimulatedPanda panda("sim-limits");
	franka::Robot robot(panda.address());
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		try
		{
			c.run(robot);
			ADD_FAILURE() << "the loop ended without an exception";
		}
		catch (const franka::ControlException& exception)
		{
			EXPECT_FALSE(exception.log.empty());
			EXPECT_LE(exception.log.size(), 50u);
		}
		franka::RobotState state = robot.readOnce();
		EXPECT_EQ(state.robot_mode, franka::RobotMode::kReflex);
		EXPECT_TRUE(static_cast<bool>(state.current_errors));
		// A robot in reflex refuses the next motion.
		EXPECT_THROW(robot.control(blend(0.1, 0.1, nullptr)), franka::ControlException);
		robot.automaticErrorRecovery();
		ASSERT_TRUE(eventually([&] { return robot.readOnce().robot_mode == franka::RobotMode::kIdle; }));
	}
}

TEST(SimulatedPandaLayer, RateLimitingSmoothsACommandThatStartsTooAbruptly)
{
	ScopedSimulatedPanda panda("sim-rate-limit");
	franka::Robot robot(panda.address());
	// A blend this quick needs more acceleration than joint 2 has.
	std::array<double, 7> start{};
	EXPECT_THROW(
		robot.control(blend(0.2, 0.3, &start), franka::ControllerMode::kJointImpedance, false), franka::ControlException);
	robot.automaticErrorRecovery();
	ASSERT_TRUE(eventually([&] { return robot.readOnce().robot_mode == franka::RobotMode::kIdle; }));
	robot.control(blend(0.2, 0.3, &start), franka::ControllerMode::kJointImpedance, true);
	// The limited joints lag behind the command (and overshoot it): the loop ends
	// where the last limited command took them, on the way to the target.
	const franka::RobotState after = robot.readOnce();
	EXPECT_EQ(after.robot_mode, franka::RobotMode::kIdle);
	for (int i = 0; i < 7; ++i)
		EXPECT_NEAR(after.q[i], start[i] + 0.2, 0.1) << i;
}

/// With rate limiting a torque step becomes a ramp of the torque-rate limit (1 Nm per cycle).
TEST(SimulatedPandaLayer, RateLimitingRampsATorqueStep)
{
	ScopedSimulatedPanda panda("sim-torque-rate");
	franka::Robot robot(panda.address());
	std::vector<double> commanded;
	std::vector<double> milliseconds;
	robot.control([&](const franka::RobotState& state, franka::Duration) {
		commanded.push_back(state.tau_J_d[4]);
		milliseconds.push_back(static_cast<double>(state.time.toMSec()));
		franka::Torques torques(std::array<double, 7>{{0.0, 0.0, 0.0, 0.0, 5.0, 0.0, 0.0}});
		torques.motion_finished = commanded.size() >= 20;
		return torques;
	});
	ASSERT_GE(commanded.size(), 20u);
	// A loaded machine may skip states; the limit holds per millisecond of robot time.
	for (std::size_t i = 1; i < commanded.size(); ++i)
		EXPECT_LE(commanded[i] - commanded[i - 1], milliseconds[i] - milliseconds[i - 1]) << i;
	EXPECT_NEAR(commanded.back(), 5.0, 1e-9) << "the ramp reaches the command";
}

TEST(SimulatedPandaLayer, InjectedFaultsReachTheClient)
{
	ScopedSimulatedPanda panda("sim-faults");
	franka::Robot robot(panda.address());

	panda->injectReflexAtControlCycle(5);
	std::array<double, 7> start{};
	try
	{
		robot.control(blend(0.1, 1.0, &start));
		ADD_FAILURE() << "no reflex";
	}
	catch (const franka::ControlException& exception)
	{
		EXPECT_EQ(exception.log.size(), 6u);
	}
	robot.automaticErrorRecovery();
	ASSERT_TRUE(eventually([&] { return robot.readOnce().robot_mode == franka::RobotMode::kIdle; }));

	// A late cycle: the callback sees one period of 2 ms.
	panda->injectLateCycle(10);
	std::uint64_t longest = 0;
	auto motion = blend(0.05, 0.1, &start);
	robot.control([&](const franka::RobotState& state, franka::Duration period) {
		longest = std::max<std::uint64_t>(longest, period.toMSec());
		return motion(state, period);
	});
	EXPECT_GE(longest, 2u);

	panda->failModelLoading(true);
	EXPECT_THROW(robot.loadModel(), franka::ModelException);
	panda->failModelLoading(false);
	EXPECT_NO_THROW(robot.loadModel());

	// The link drops in the middle of a loop.
	std::thread dropper([&] {
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
		panda->dropConnection();
	});
	EXPECT_THROW(robot.control(blend(0.1, 2.0, &start)), franka::NetworkException);
	dropper.join();
	EXPECT_THROW(robot.readOnce(), franka::NetworkException);
	EXPECT_THROW(franka::Robot{panda.address()}, franka::NetworkException);
	panda->restoreConnection();
	EXPECT_NO_THROW(franka::Robot{panda.address()}.readOnce());
}

TEST(SimulatedPandaLayer, StopPreemptsALoopAndSettingsWaitForItsEnd)
{
	ScopedSimulatedPanda panda("sim-stop");
	franka::Robot robot(panda.address());
	franka::Robot other(panda.address());
	std::atomic<bool> running{false};
	std::thread loop([&] {
		std::array<double, 7> start{};
		auto motion = blend(0.3, 5.0, &start);
		EXPECT_THROW(robot.control([&](const franka::RobotState& state, franka::Duration period) {
			running = true;
			return motion(state, period);
		}),
			franka::ControlException);
	});
	ASSERT_TRUE(eventually([&] { return running.load(); }));
	EXPECT_THROW(other.setLoad(1.0, {{0, 0, 0.1}}, {}), franka::CommandException);
	EXPECT_THROW(other.setCollisionBehavior({}, {}, {}, {}), franka::CommandException);
	other.stop();
	loop.join();
	// The states published from the next cycle on show the change.
	EXPECT_TRUE(eventually([&] { return other.readOnce().robot_mode == franka::RobotMode::kIdle; }));
	EXPECT_NO_THROW(other.setLoad(1.0, {{0, 0, 0.1}}, {}));
	EXPECT_TRUE(eventually([&] { return other.readOnce().m_load == 1.0; }));
}

TEST(SimulatedPandaLayer, ModesFollowGuidingUserStopAndCollisions)
{
	ScopedSimulatedPanda panda("sim-modes");
	franka::Robot robot(panda.address());
	EXPECT_TRUE(panda->setGuiding(true));
	ASSERT_TRUE(eventually([&] { return robot.readOnce().robot_mode == franka::RobotMode::kGuiding; }));
	EXPECT_THROW(robot.control(blend(0.1, 0.1, nullptr)), franka::ControlException);
	EXPECT_TRUE(panda->setGuiding(false));
	panda->setUserStop(true);
	ASSERT_TRUE(eventually([&] { return robot.readOnce().robot_mode == franka::RobotMode::kUserStopped; }));
	EXPECT_THROW(robot.automaticErrorRecovery(), franka::CommandException);
	panda->setUserStop(false);
	ASSERT_TRUE(eventually([&] { return robot.readOnce().robot_mode == franka::RobotMode::kIdle; }));

	// A push above the collision threshold during a motion is a reflex.
	robot.setCollisionBehavior({{5, 5, 5, 5, 5, 5, 5}}, {{5, 5, 5, 5, 5, 5, 5}}, {{5, 5, 5, 5, 5, 5}}, {{5, 5, 5, 5, 5, 5}});
	std::array<double, 7> start{};
	std::thread push([&] {
		std::this_thread::sleep_for(std::chrono::milliseconds(30));
		panda->setExternalTorque({{0, 8, 0, 0, 0, 0, 0}});
	});
	EXPECT_THROW(robot.control(blend(0.1, 2.0, &start)), franka::ControlException);
	push.join();
	panda->setExternalTorque({});
	EXPECT_TRUE(robot.readOnce().current_errors[franka::Errors::collisionReflex]);
}

TEST(SimulatedPandaLayer, ModelAgreesWithTheRobotsOwnPoses)
{
	ScopedSimulatedPanda panda("sim-model");
	franka::Robot robot(panda.address());
	robot.setEE({{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.01, 0.02, 0.1, 1}});
	const franka::Model model = robot.loadModel();
	const franka::RobotState state = robot.readOnce();
	const std::array<double, 16> pose = model.pose(franka::Frame::kEndEffector, state);
	for (int i = 0; i < 16; ++i)
		EXPECT_NEAR(pose[i], state.O_T_EE[i], 1e-12) << i;

	// The Jacobian's linear rows are the derivative of the end-effector position.
	const std::array<double, 42> jacobian = model.zeroJacobian(franka::Frame::kEndEffector, state);
	const double step = 1e-7;
	for (int joint = 0; joint < 7; ++joint)
	{
		franka::RobotState moved = state;
		moved.q[joint] += step;
		const std::array<double, 16> movedPose = model.pose(franka::Frame::kEndEffector, moved);
		for (int axis = 0; axis < 3; ++axis)
			EXPECT_NEAR((movedPose[12 + axis] - pose[12 + axis]) / step, jacobian[joint * 6 + axis], 1e-5);
	}
	// At rest the measured torques are the gravity torques.
	const std::array<double, 7> gravity = model.gravity(state);
	for (int i = 0; i < 7; ++i)
		EXPECT_NEAR(gravity[i], state.tau_J[i], 1e-9);
	EXPECT_GT(std::abs(gravity[1]), 1.0);
}

}  // namespace
