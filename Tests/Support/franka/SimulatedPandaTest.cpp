#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <franka/exception.h>
#include <franka/model.h>
#include <franka/robot.h>

#include "Support/franka/simulation/SimulatedPanda.h"
#include "Support/franka/simulation/SimulatedPandaRegistry.h"
#include "Support/franka/src/RealtimeScheduling.h"
#include "Tests/TestSupport/Eventually.h"

namespace {

using franka::simulation::ScopedSimulatedPanda;
using franka::simulation::SimulatedPanda;

using Kestrova::Testing::eventually;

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
	// No cycle missed however loaded the machine: the robot waits for each command.
	panda->setPatience(std::chrono::seconds(10));
	franka::Robot robot(panda.address());
	std::array<double, 7> start{};
	// Unshaped and unfiltered, so that the robot follows the blend exactly.
	robot.control(blend(0.2, 1.0, &start), franka::ControllerMode::kJointImpedance, false, franka::kMaxCutoffFrequency);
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

/// With rate limiting a torque step becomes a ramp of the torque-rate limit
/// (a little under 1 Nm per cycle). The step is small enough that the arm,
/// however long a loaded machine keeps the client from answering, never moves
/// fast: 2 Nm against joint 1's friction of 1 Nm·s/rad.
TEST(SimulatedPandaLayer, RateLimitingRampsATorqueStep)
{
	ScopedSimulatedPanda panda("sim-torque-rate");
	franka::Robot robot(panda.address());
	constexpr double target = 2.0;
	std::vector<double> commanded;
	std::vector<double> milliseconds;
	robot.control(
		[&](const franka::RobotState& state, franka::Duration) {
			commanded.push_back(state.tau_J_d[0]);
			milliseconds.push_back(static_cast<double>(state.time.toMSec()));
			franka::Torques torques(std::array<double, 7>{{target, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}});
			torques.motion_finished = state.tau_J_d[0] >= target || commanded.size() >= 50;
			return torques;
		},
		true, franka::kMaxCutoffFrequency);
	ASSERT_GE(commanded.size(), 3u);
	// A loaded machine may skip states; the limit holds per millisecond of robot time.
	for (std::size_t i = 1; i < commanded.size(); ++i)
		EXPECT_LE(commanded[i] - commanded[i - 1], milliseconds[i] - milliseconds[i - 1]) << i;
	EXPECT_LT(commanded[1], 1.0) << "the first step is limited";
	EXPECT_NEAR(commanded.back(), target, 1e-9) << "the ramp reaches the command";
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
	EXPECT_TRUE(robot.readOnce().current_errors.joint_reflex);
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

namespace {

/// The control loops of a robot whose real-time check answers as the source says.
struct RealtimeCase
{
	franka::RealtimeConfig config;
	franka::detail::RealtimeSource source;
	/// What the refusal says; empty: the loop runs.
	std::string refusal;
};

/// A loop that holds the robot for a few cycles.
void holdBriefly(franka::Robot& robot)
{
	int calls = 0;
	robot.control([&](const franka::RobotState& state, franka::Duration) {
		franka::JointPositions command(state.q_d);
		command.motion_finished = ++calls >= 5;
		return command;
	});
}

}  // namespace

/// kEnforce refuses a control loop that would run without real-time scheduling,
/// before anything is sent, and says why; kIgnore runs it anyway. Reading works either way.
TEST(SimulatedPandaLayer, RealtimeConfigurationDecidesWhetherALoopRunsWithoutRealtime)
{
	using franka::RealtimeConfig;
	using Source = franka::detail::RealtimeSource;
	const std::string noKernel = "libfranka: Running kernel does not have realtime capabilities.";
	const std::string noPriority = "libfranka: Unable to set realtime scheduling: Operation not permitted";
	const std::vector<RealtimeCase> cases = {
		{RealtimeConfig::kEnforce, Source::Granted, ""},
		{RealtimeConfig::kEnforce, Source::KernelWithoutRealtime, noKernel},
		{RealtimeConfig::kEnforce, Source::PriorityRefused, noPriority},
		{RealtimeConfig::kIgnore, Source::Granted, ""},
		{RealtimeConfig::kIgnore, Source::KernelWithoutRealtime, ""},
		{RealtimeConfig::kIgnore, Source::PriorityRefused, ""},
	};
	ScopedSimulatedPanda panda("sim-realtime");
	for (const RealtimeCase& c : cases)
	{
		SCOPED_TRACE((c.config == RealtimeConfig::kEnforce ? "kEnforce, source " : "kIgnore, source ") +
			std::to_string(static_cast<int>(c.source)));
		panda->setRealtimeSource(c.source);
		franka::Robot robot(panda.address(), c.config);
		EXPECT_EQ(robot.readOnce().robot_mode, franka::RobotMode::kIdle);
		const std::uint64_t loopsBefore = panda->controlLoops();
		if (c.refusal.empty())
		{
			EXPECT_NO_THROW(holdBriefly(robot));
			EXPECT_EQ(panda->controlLoops(), loopsBefore + 1);
			continue;
		}
		try
		{
			holdBriefly(robot);
			ADD_FAILURE() << "the loop ran without real-time scheduling";
		}
		catch (const franka::RealtimeException& exception)
		{
			EXPECT_EQ(exception.what(), c.refusal);
		}
		EXPECT_EQ(panda->controlLoops(), loopsBefore) << "nothing may reach the robot";
		EXPECT_EQ(robot.readOnce().robot_mode, franka::RobotMode::kIdle);
	}
}

/// Asked of this machine, kEnforce runs a loop only on a real-time kernel.
TEST(SimulatedPandaLayer, RealtimeCheckOfThisMachineRefusesAKernelWithoutRealtime)
{
	std::string reason;
	if (franka::detail::ControlLoopScheduling::kernelHasRealtimeSupport(reason))
		GTEST_SKIP() << "this machine runs a real-time kernel; whether a loop runs depends on the user's rights";
	ScopedSimulatedPanda panda("sim-realtime-host");
	panda->setRealtimeSource(franka::detail::RealtimeSource::Host);
	franka::Robot enforcing(panda.address(), franka::RealtimeConfig::kEnforce);
	EXPECT_THROW(holdBriefly(enforcing), franka::RealtimeException);
	EXPECT_EQ(panda->controlLoops(), 0u);
}

namespace {

/// A pose command for the call'th cycle of a loop that started at `start`.
using PoseScript = std::function<franka::CartesianPose(int call, const Eigen::Matrix4d& start, double startElbow)>;

franka::CartesianPose poseCommand(const Eigen::Matrix4d& pose)
{
	std::array<double, 16> values{};
	Eigen::Map<Eigen::Matrix4d>(values.data()) = pose;
	return franka::CartesianPose(values);
}

/// The start pose moved along the base's x axis and turned about its own z axis from the second cycle on.
PoseScript moveFromSecondCycle(double shift, double turn)
{
	return [=](int call, const Eigen::Matrix4d& start, double) {
		Eigen::Matrix4d pose = start;
		if (call >= 1)
		{
			pose(0, 3) += shift;
			pose.topLeftCorner<3, 3>() =
				start.topLeftCorner<3, 3>() * Eigen::AngleAxisd(turn, Eigen::Vector3d::UnitZ()).toRotationMatrix();
		}
		return poseCommand(pose);
	};
}

}  // namespace

/// A pose command over each of the robot's Cartesian checks ends the loop in the
/// matching reflex, named by the robot's own error flag in the exception and the state.
TEST(SimulatedPandaLayer, CartesianCommandsOverALimitEndInTheMatchingReflex)
{
	struct Case
	{
		const char* name;
		PoseScript script;
		const char* flag;
	};
	const std::vector<Case> cases = {
		{"translational velocity: 5 mm in one cycle", moveFromSecondCycle(0.005, 0.0),
			"cartesian_motion_generator_velocity_limits_violation"},
		{"translational acceleration: 1 mm in one cycle from rest", moveFromSecondCycle(0.001, 0.0),
			"cartesian_motion_generator_velocity_discontinuity"},
		{"translational jerk: 10 um in one cycle from rest (10 m/s², 10000 m/s³)", moveFromSecondCycle(10e-6, 0.0),
			"cartesian_motion_generator_acceleration_discontinuity"},
		{"rotational velocity: 5 mrad in one cycle", moveFromSecondCycle(0.0, 0.005),
			"cartesian_motion_generator_velocity_limits_violation"},
		{"rotational acceleration: 1 mrad in one cycle from rest", moveFromSecondCycle(0.0, 0.001),
			"cartesian_motion_generator_velocity_discontinuity"},
		{"rotational jerk: 20 urad in one cycle from rest (20 rad/s², 20000 rad/s³)", moveFromSecondCycle(0.0, 20e-6),
			"cartesian_motion_generator_acceleration_discontinuity"},
		{"elbow velocity: joint 3 by 10 mrad in one cycle, pose held",
			[](int call, const Eigen::Matrix4d& start, double startElbow) {
				const std::array<double, 2> elbow{{startElbow + (call >= 1 ? 0.01 : 0.0), -1.0}};
				return franka::CartesianPose(poseCommand(start).O_T_EE, elbow);
			},
			"cartesian_motion_generator_elbow_limit_violation"},
		{"elbow with the wrong sign of joint 4",
			[](int, const Eigen::Matrix4d& start, double startElbow) {
				return franka::CartesianPose(poseCommand(start).O_T_EE, std::array<double, 2>{{startElbow, 1.0}});
			},
			"cartesian_motion_generator_elbow_sign_inconsistent"},
		{"first command away from the robot's pose",
			[](int, const Eigen::Matrix4d& start, double) {
				Eigen::Matrix4d pose = start;
				pose(2, 3) += 0.001;
				return poseCommand(pose);
			},
			"cartesian_position_motion_generator_start_pose_invalid"},
		{"pose that is no rigid transform",
			[](int, const Eigen::Matrix4d& start, double) {
				Eigen::Matrix4d pose = start;
				pose(0, 0) = 2.0;
				return poseCommand(pose);
			},
			"cartesian_position_motion_generator_invalid_frame"},
	};
	ScopedSimulatedPanda panda("sim-cartesian-limits");
	// Every command judged over one cycle, however slow the machine.
	panda->setPatience(std::chrono::seconds(10));
	franka::Robot robot(panda.address());
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		int call = 0;
		Eigen::Matrix4d start = Eigen::Matrix4d::Identity();
		double startElbow = 0.0;
		try
		{
			// Unshaped, so that the robot sees each command as it was made.
			robot.control(
				[&](const franka::RobotState& state, franka::Duration) {
					if (call == 0)
					{
						start = Eigen::Map<const Eigen::Matrix4d>(state.O_T_EE_c.data());
						startElbow = state.elbow_c[0];
					}
					franka::CartesianPose command = c.script(call, start, startElbow);
					command.motion_finished = ++call >= 20;
					return command;
				},
				franka::ControllerMode::kCartesianImpedance, false, franka::kMaxCutoffFrequency);
			ADD_FAILURE() << "the loop ended without a reflex";
		}
		catch (const franka::ControlException& exception)
		{
			EXPECT_NE(std::string(exception.what()).find(c.flag), std::string::npos) << exception.what();
		}
		const franka::RobotState state = robot.readOnce();
		EXPECT_EQ(state.robot_mode, franka::RobotMode::kReflex);
		EXPECT_EQ(static_cast<std::string>(state.current_errors), std::string("[") + c.flag + "]");
		EXPECT_EQ(static_cast<std::string>(state.last_motion_errors), std::string("[") + c.flag + "]");
		robot.automaticErrorRecovery();
		ASSERT_TRUE(eventually([&] { return robot.readOnce().robot_mode == franka::RobotMode::kIdle; }));
	}
}

/// Errors copy their flags rather than referring to another object's.
TEST(SimulatedPandaLayer, ErrorsAreValuesWithTheRobotsFlagNames)
{
	std::array<bool, 41> flags{};
	flags[6] = true;
	const franka::Errors original(flags);
	franka::Errors copy = original;
	EXPECT_TRUE(copy.joint_reflex);
	EXPECT_TRUE(static_cast<bool>(copy));
	copy = franka::Errors();
	EXPECT_FALSE(copy.joint_reflex);
	EXPECT_FALSE(static_cast<bool>(copy));
	EXPECT_TRUE(original.joint_reflex);
	EXPECT_EQ(static_cast<std::string>(original), "[joint_reflex]");
}
