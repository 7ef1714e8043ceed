/*
 * Drives a URRunner against the controller simulator of URSimulatorFixture and checks both what
 * the runner reports and the commands the simulator logs. Most tests connect first and then start
 * motions through startMotion. Its MotionResult future becomes true once the arm is steady, and
 * false when a stop, fault, stall or lost connection ends the motion. Commands are compared from a
 * count taken before each step, through commandsAfter, because earlier steps leave their own
 * commands in the shared log. The tests cover refusals before connecting, status tracking of
 * safety modes, joint and Cartesian goals, force control, stops and replacements, stalls and held
 * registers.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "Host/Config/Properties.h"
#include "Host/Core/Log.h"
#include "Source/Common/SupportedRobotTypes.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/UniversalRobots/URPoseConversions.h"
#include "Source/UniversalRobots/URRobotModels.h"
#include "Source/UniversalRobots/URRunner.h"
#include "Support/ur_rtde/ControlProtocol.h"
#include "Support/ur_rtde/ProtocolError.h"
#include "Support/ur_rtde/RtdeConnection.h"
#include "Tests/Source/UniversalRobots/URTestSupport.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;
using namespace Kestrova::Robotics::Testing;
namespace P = ur_rtde::ControlProtocol;
using namespace std::chrono_literals;

namespace {

// Pure rotation of angle radians about z with zero translation; composed with translation() it
// builds the placements and goals below.
Eigen::Isometry3d rotationZ(double angle)
{
	Eigen::Isometry3d transform = Eigen::Isometry3d::Identity();
	transform.linear() = Eigen::AngleAxisd(angle, Eigen::Vector3d::UnitZ()).toRotationMatrix();
	return transform;
}

// Builds the non-native "Force Control" configuration and leaves out each parameter whose optional
// is empty, so that the refusals for missing parameters can be reached. The axis text is passed on
// untrimmed.
ControllerConfiguration forceControl(std::optional<double> force, std::optional<std::string> axis)
{
	ControllerConfiguration configuration{"Force Control", true, Properties()};
	if (force)
		configuration.parameters.setParam("Force (N)", *force);
	if (axis)
		configuration.parameters.setParam("Axis (Base Frame)", *axis);
	return configuration;
}

class URRunnerTest : public URSimulatorFixture
{
protected:
	// instance is declared before runner, so it is built first and runner receives a live shared
	// RobotInstance; swapping the two declarations would make runner read instance before it
	// exists.
	URRunnerTest()
		: instance(std::make_shared<RobotInstance>(UR5eArmRobotModel()))
		, runner(URRobotLocation(simulatorAddress, SupportedRobotTypes::UR5e), instance, RateLimits{})
	{
		// Only the stall test uses the driver's own limit: the pauses of a loaded
		// machine must not end the other tests' motions.
		runner.setStalledStreamLimit(10s);
	}

	// ASSERT macros in a void helper return only from the helper. A failed connect therefore does
	// not stop the calling test by itself: the test goes on against a runner that is not connected
	// and fails at its next check.
	void connect()
	{
		ASSERT_TRUE(runner.connect());
		ASSERT_EQ(runner.status(), 2);
	}

	// Clamps count to the log size, so a count larger than the log yields an empty list instead of
	// an iterator past the end.
	std::vector<ur_rtde::simulation::ControllerSimulator::ExecutedCommand> commandsAfter(size_t count) const
	{
		auto all = simulator.executedCommands();
		return {all.begin() + static_cast<std::ptrdiff_t>(std::min(count, all.size())), all.end()};
	}

	// Copies the simulator's current joints and offsets only joint 0 by the given radians; with
	// 0.3 the target differs from the present pose in q[0] alone, by 0.3.
	Eigen::VectorXd jointTarget(double shoulderPanOffset) const
	{
		Eigen::VectorXd q = simulator.jointPositions();
		q[0] += shoulderPanOffset;
		return q;
	}

	// Default limits for motions whose speeds are not checked. The tests below show that the
	// second and fourth fields reach MoveJ as speed and acceleration, while the first and third
	// reach MoveL divided by 1000.
	const RateLimits limits{100.0, 1.0, 200.0, 2.0};
	std::shared_ptr<RobotInstance> instance;
	URRunner runner;
};

}  // namespace

// Before connect, status is 0 and stopMotion logs nothing. Each of the two startMotion calls logs
// the same refusal, which the exact count of two errors checks. disconnect still returns true,
// with a warning, and no command reaches the simulator.
TEST_F(URRunnerTest, NeverConnectedRunnerRefusesEverything)
{
	Log::ScopedCapture capture(Log::Debug);
	EXPECT_EQ(runner.status(), 0);
	EXPECT_FALSE(runner.isMoving());
	EXPECT_FALSE(runner.isError());
	EXPECT_FALSE(runner.canStartNewMotion());
	runner.stopMotion();
	EXPECT_FALSE(runner.startMotion(jointTarget(0.1), limits));
	EXPECT_FALSE(runner.startMotion(Eigen::Isometry3d::Identity(), limits));
	EXPECT_EQ(capture->texts(Log::Error, "").size(), 2u);
	EXPECT_TRUE(capture->contains(Log::Error, "", "The URRunner is not ready to start a motion"));
	EXPECT_FALSE(runner.tryRecoverFromError());
	EXPECT_FALSE(runner.startGravityCompensation());
	EXPECT_TRUE(runner.disconnect());
	EXPECT_TRUE(capture->contains(Log::Warning, "", "Runner already disconnected"));
	EXPECT_TRUE(simulator.executedCommands().empty());
	// Position Control is the only listed configuration and is native; Force Control is not
	// listed, yet the force test can still assign it to activeConfiguration.
	ASSERT_EQ(runner.configurations.size(), 1u);
	EXPECT_EQ(runner.configurations[0].name, "Position Control");
	EXPECT_TRUE(runner.configurations[0].native);
}

TEST_F(URRunnerTest, ConnectionAndStatusFollowTheController)
{
	Log::ScopedCapture capture(Log::Debug);
	connect();
	EXPECT_TRUE(capture->contains(Log::Info, "", "Connection status: 1"));
	ASSERT_TRUE(runner.lastState());
	EXPECT_TRUE(dynamic_cast<const URRobotState*>(runner.lastState().get()));
	// A second connect returns true and only warns.
	EXPECT_TRUE(runner.connect());
	EXPECT_TRUE(capture->contains(Log::Warning, "", "Runner already connected"));

	// Safety modes in which the arm cannot move are errors, including those
	// beyond the classic set (system e-stop, automatic-mode and 3PE stops, codes of
	// newer software and unknown ones).
	struct Row
	{
		int32_t safetyMode;
		int status;
	};
	// Status follows the safety mode: 2 where the arm can move, 5 otherwise, and isError is true
	// just for 5. The table begins and ends with mode 1, so the last row also checks that the
	// status comes back to 2 after the error rows.
	const Row rows[] = {{1, 2}, {2, 2}, {4, 2}, {11, 2}, {3, 5}, {5, 5}, {6, 5}, {7, 5}, {8, 5}, {9, 5}, {10, 5}, {12, 5},
		{13, 5}, {22, 5}, {99, 5}, {1, 2}};
	for (const Row& row : rows)
	{
		simulator.setSafetyMode(row.safetyMode);
		EXPECT_TRUE(eventually([&] { return runner.status() == row.status; }, 2s)) << "safety mode " << row.safetyMode;
		EXPECT_EQ(runner.isError(), row.status == 5);
	}
	// A runtime state override gives status 5 even under safety mode 1, and clearing it brings
	// status 2 back.
	simulator.setRuntimeStateOverride(6u);
	EXPECT_TRUE(eventually([&] { return runner.status() == 5; }, 2s));
	simulator.setRuntimeStateOverride(std::nullopt);
	EXPECT_TRUE(eventually([&] { return runner.status() == 2; }, 2s));

	// disconnect sets status 0 at once, but the program on the controller ends later, hence the
	// polling. Connecting again afterwards must succeed.
	EXPECT_TRUE(runner.disconnect());
	EXPECT_EQ(runner.status(), 0);
	EXPECT_TRUE(eventually([&] { return !simulator.programRunning(); }, 2s));
	connect();
}

TEST_F(URRunnerTest, JointMotionPublishesStatesAndCompletesWhenSteady)
{
	connect();
	std::atomic<int> published{0};
	// The listener runs on the publishing thread, so the count is atomic. The connection is
	// released at the end so that the lambda, which captures published by reference, is not called
	// after the test returns.
	auto connection = runner.statePublished.connect([&](std::shared_ptr<const RobotState>) { ++published; });
	const size_t before = simulator.executedCommands().size();
	const Eigen::VectorXd target = jointTarget(0.3);
	const MotionResult result = runner.startMotion(target, RateLimits{100, 0.5, 200, 1.0});
	ASSERT_TRUE(result);
	EXPECT_TRUE(runner.isMoving());
	EXPECT_FALSE(runner.canStartNewMotion());
	// The future is ready only once the motion is complete; after that, isMoving is false and a
	// new motion may start.
	ASSERT_EQ(result->wait_for(10s), std::future_status::ready);
	EXPECT_TRUE(result->get());
	EXPECT_FALSE(runner.isMoving());
	EXPECT_TRUE(runner.canStartNewMotion());
	EXPECT_GE(published.load(), 5);  // the move takes over a second, one state per 100 ms
	EXPECT_TRUE(simulator.jointPositions().isApprox(target, 1e-9));

	// Only commands after the count taken before belong to this motion. The first must be MoveJ
	// with speed 0.5 and acceleration 1.0, taken from the second and fourth RateLimits fields, and
	// its first six arguments are the target joints unchanged.
	const auto commands = commandsAfter(before);
	ASSERT_GE(commands.size(), 1u);
	EXPECT_EQ(commands.front().command, P::MoveJ);
	EXPECT_EQ(commands.front().arguments[P::argSpeed], 0.5);
	EXPECT_EQ(commands.front().arguments[P::argAcceleration], 1.0);
	for (int i = 0; i < 6; ++i)
		EXPECT_EQ(commands.front().arguments[static_cast<size_t>(i)], target[i]);
	// Force mode ends before the future is set, so that the next motion may start at once.
	EXPECT_EQ(simulator.executedCommands().back().command, P::EndForceMode);
	connection->disconnect();
}

TEST_F(URRunnerTest, CartesianGoalsReachTheControllerInItsFrameAndUnits)
{
	connect();
	// The arm's home tool pose turned into the model's base frame: tool down, a
	// half turn about the xy diagonal; goals 50 mm below it.
	Eigen::Isometry3d toolDown = Eigen::Isometry3d::Identity();
	toolDown.linear() << 0, -1, 0, -1, 0, 0, 0, 0, -1;
	const Eigen::Isometry3d flangeGoal = translation(491.9, 133.3, 437.9) * toolDown;
	const Eigen::Vector3d halfTurn = M_PI * Eigen::Vector3d(1, 1, 0).normalized();

	struct Row
	{
		std::string what;
		Eigen::Isometry3d world_T_base;
		std::optional<Eigen::Isometry3d> toolOffset;
	};
	// Each row builds its goal as world_T_base · flangeGoal · toolOffset. Once the runner takes
	// out the placement and the tool, the controller must receive the same flange pose in every
	// row.
	const Row rows[] = {
		{"base at the world origin", Eigen::Isometry3d::Identity(), std::nullopt},
		{"base moved and turned in the world", translation(1000, -250, 80) * rotationZ(0.7), std::nullopt},
		{"with a 50 mm tool", translation(-30, 0, 0), translation(0, 0, 50)},
	};
	for (const Row& row : rows)
	{
		instance->set_world_T_base(row.world_T_base);
		instance->set_flange_T_effector_override(row.toolOffset);
		const Eigen::Isometry3d goal = row.world_T_base * flangeGoal * row.toolOffset.value_or(Eigen::Isometry3d::Identity());
		const size_t before = simulator.executedCommands().size();
		const MotionResult result = runner.startMotion(goal, RateLimits{100, 0.5, 200, 1.0});
		ASSERT_TRUE(result) << row.what;
		ASSERT_EQ(result->wait_for(10s), std::future_status::ready) << row.what;
		EXPECT_TRUE(result->get()) << row.what;
		// The previous motion's waiter may end force mode after this row began.
		const auto commands = commandsAfter(before);
		const auto found = std::find_if(commands.begin(), commands.end(), [](const auto& c) { return c.command == P::MoveL; });
		ASSERT_NE(found, commands.end()) << row.what;
		const auto& moveL = *found;
		// Cartesian limits arrive in metres: 100 mm/s and 200 mm/s² from the first and third
		// RateLimits fields become 0.1 and 0.2.
		EXPECT_NEAR(moveL.arguments[P::argSpeed], 0.1, 1e-15);
		EXPECT_NEAR(moveL.arguments[P::argAcceleration], 0.2, 1e-15);
		// The controller frame turns x and y around and works in metres, so 491.9 mm becomes
		// -0.4919, 133.3 becomes -0.1333, and 437.9 stays positive as 0.4379.
		EXPECT_NEAR(moveL.arguments[0], -0.4919, 1e-9) << row.what;
		EXPECT_NEAR(moveL.arguments[1], -0.1333, 1e-9) << row.what;
		EXPECT_NEAR(moveL.arguments[2], 0.4379, 1e-9) << row.what;
		const Eigen::Vector3d sent(moveL.arguments[3], moveL.arguments[4], moveL.arguments[5]);
		// A half turn has two equal rotation vectors, π about the diagonal in either direction, so
		// either sign is accepted.
		EXPECT_TRUE((sent - halfTurn).norm() < 1e-9 || (sent + halfTurn).norm() < 1e-9) << row.what << ": " << sent.transpose();
		const auto reached = simulator.tcpPose();
		EXPECT_NEAR(reached[2], 0.4379, 1e-6) << row.what;
		// Back to the home pose for the next row.
		simulator.setJointPositions(
			(ur_rtde::simulation::JointVector() << 0, -M_PI / 2, M_PI / 2, -M_PI / 2, -M_PI / 2, 0).finished());
	}

	// T(100, 0, 0)·Rz(π/2) in a base at the world origin: the controller frame turns
	// x and y around, millimetres become metres.
	instance->set_world_T_base(Eigen::Isometry3d::Identity());
	instance->set_flange_T_effector_override(std::nullopt);
	const size_t before = simulator.executedCommands().size();
	const MotionResult result = runner.startMotion(translation(100, 0, 0) * rotationZ(M_PI / 2), limits);
	ASSERT_TRUE(result);
	const auto commands = commandsAfter(before);
	const auto moveL = std::find_if(commands.begin(), commands.end(), [](const auto& c) { return c.command == P::MoveL; });
	ASSERT_NE(moveL, commands.end());
	// The 100 mm on x become -0.1 m. The half turn about z composed with Rz(π/2) gives 3π/2, which
	// is sent as the equivalent -π/2 about z.
	const std::array<double, 6> expected = {-0.1, 0, 0, 0, 0, -M_PI / 2};
	for (size_t i = 0; i < 6; ++i)
		EXPECT_NEAR(moveL->arguments[i], expected[i], 1e-12) << i;
	// This motion is not awaited; stopping it leaves no motion running when the test ends.
	runner.stopMotion();
}

TEST_F(URRunnerTest, ForceControlParametersDecideWhetherAMotionStarts)
{
	Log::ScopedCapture capture(Log::Debug);
	connect();
	// Shared start of the refusals for badly formed axes: the refused value follows it, and a
	// closing quote ends the message.
	const std::string unsupported = "The 'Force Control' controller was not provided an unsupported value for the 'Axis' "
									"parameter (expected 'X', 'Y', or 'Z'): '";
	struct Refusal
	{
		ControllerConfiguration configuration;
		std::string message;
	};
	// Each refusal must log its message under URRunner and send no command, so parameters are
	// checked before anything reaches the controller. The axis is trimmed but case-sensitive: "z"
	// and "XY" are refused, and "  " trims to nothing, so its message ends in two quotes.
	const Refusal refusals[] = {
		{forceControl(std::nullopt, std::nullopt), "The 'Force Control' controller was not provided the 'Force' parameter"},
		{forceControl(std::nullopt, std::string("X")), "The 'Force Control' controller was not provided the 'Force' parameter"},
		{forceControl(5.0, std::nullopt), "The 'Force Control' controller was not provided the 'Axis' parameter"},
		{forceControl(5.0, std::string("z")), unsupported + "z'"},
		{forceControl(5.0, std::string("XY")), unsupported + "XY'"},
		{forceControl(5.0, std::string("  ")), unsupported + "'"},
	};
	for (const Refusal& refusal : refusals)
	{
		const size_t before = simulator.executedCommands().size();
		runner.activeConfiguration = refusal.configuration;
		EXPECT_FALSE(runner.startMotion(jointTarget(0.1), limits)) << refusal.message;
		EXPECT_TRUE(capture->contains(Log::Error, "URRunner", refusal.message)) << refusal.message;
		EXPECT_EQ(simulator.executedCommands().size(), before) << refusal.message;
	}

	// Force mode along Y, entered before the move and kept during it.
	runner.activeConfiguration = forceControl(5.0, std::string(" \tY\n"));
	size_t before = simulator.executedCommands().size();
	MotionResult result = runner.startMotion(jointTarget(0.3), RateLimits{100, 0.5, 200, 1.0});
	ASSERT_TRUE(result);
	auto commands = commandsAfter(before);
	ASSERT_GE(commands.size(), 2u);
	EXPECT_EQ(commands[0].command, P::ForceMode);
	// Selection 0b010 sets only the Y bit. The 5 N force is sent as -5 on y, matching the turned y
	// axis of the controller frame.
	EXPECT_EQ(commands[0].selection, 0b010);
	EXPECT_EQ(commands[0].forceType, 2);
	const std::array<double, 6> wrench = {0, -5, 0, 0, 0, 0};
	const std::array<double, 6> limitsSent = {2, 2, 2, 1, 1, 1};
	for (size_t i = 0; i < 6; ++i)
	{
		EXPECT_EQ(commands[0].arguments[i], 0.0);  // task frame: the controller's base
		EXPECT_EQ(commands[0].arguments[P::argWrench + i], wrench[i]);
		EXPECT_EQ(commands[0].arguments[P::argLimits + i], limitsSent[i]);
	}
	EXPECT_EQ(commands[1].command, P::MoveJ);
	EXPECT_TRUE(simulator.forceModeActive());
	ASSERT_EQ(result->wait_for(10s), std::future_status::ready);
	EXPECT_TRUE(result->get());
	EXPECT_TRUE(eventually([&] { return !simulator.forceModeActive(); }, 2s));

	// "Position Control" ends force mode before moving.
	runner.activeConfiguration = runner.configurations[0];
	before = simulator.executedCommands().size();
	result = runner.startMotion(jointTarget(-0.1), limits);
	ASSERT_TRUE(result);
	commands = commandsAfter(before);
	ASSERT_GE(commands.size(), 2u);
	EXPECT_EQ(commands[0].command, P::EndForceMode);
	EXPECT_EQ(commands[1].command, P::MoveJ);
	// Waited on so that no motion is left running when the test ends; its result is not checked.
	result->wait_for(10s);
}

TEST_F(URRunnerTest, StopReplaceAndFaultsEndMotionsWithoutHanging)
{
	connect();
	// A stop during a joint motion.
	size_t before = simulator.executedCommands().size();
	MotionResult result = runner.startMotion(jointTarget(1.5), RateLimits{100, 0.5, 200, 1.0});
	ASSERT_TRUE(result);
	// The pause lets the 1.5 rad move get under way, so the stop interrupts it.
	std::this_thread::sleep_for(300ms);
	runner.stopMotion();
	// A zero wait proves that stopMotion has already set the future to false before returning.
	ASSERT_EQ(result->wait_for(0s), std::future_status::ready);
	EXPECT_FALSE(result->get());
	EXPECT_FALSE(runner.isMoving());
	auto commands = commandsAfter(before);
	// Index 0 is the MoveJ. The stop follows it at once as StopJ with 2.0, and then force mode
	// ends.
	ASSERT_GE(commands.size(), 3u);
	EXPECT_EQ(commands[1].command, P::StopJ);
	EXPECT_EQ(commands[1].arguments[0], 2.0);
	EXPECT_EQ(commands[2].command, P::EndForceMode);

	// A stop during a Cartesian motion.
	auto pose = simulator.tcpPose();
	before = simulator.executedCommands().size();
	// The goal is the current tool pose 0.1 m lower in the controller frame, taken back into the
	// model's base frame through urControllerBaseRotation.
	const Eigen::Isometry3d goal =
		urControllerBaseRotation() * URPoseToIsom3({pose[0], pose[1], pose[2] - 0.1, pose[3], pose[4], pose[5]});
	result = runner.startMotion(goal, RateLimits{20, 0.5, 100, 1.0});
	ASSERT_TRUE(result);
	std::this_thread::sleep_for(200ms);
	runner.stopMotion();
	EXPECT_FALSE(result->get());
	commands = commandsAfter(before);
	ASSERT_GE(commands.size(), 2u);
	EXPECT_EQ(commands[1].command, P::StopL);
	EXPECT_EQ(commands[1].arguments[0], 10.0);

	// A new start replaces a running motion: the old future is broken.
	MotionResult first = runner.startMotion(jointTarget(1.0), RateLimits{100, 0.5, 200, 1.0});
	ASSERT_TRUE(first);
	std::this_thread::sleep_for(100ms);
	MotionResult second = runner.startMotion(jointTarget(-0.2), RateLimits{100, 0.5, 200, 1.0});
	ASSERT_TRUE(second);
	EXPECT_THROW(first->get(), std::future_error);
	ASSERT_EQ(second->wait_for(10s), std::future_status::ready);
	EXPECT_TRUE(second->get());

	// A protective stop mid-motion ends it as failed; recovery needs the stop cleared.
	result = runner.startMotion(jointTarget(1.0), RateLimits{100, 0.5, 200, 1.0});
	ASSERT_TRUE(result);
	std::this_thread::sleep_for(100ms);
	simulator.triggerProtectiveStop();
	ASSERT_EQ(result->wait_for(20s), std::future_status::ready);
	EXPECT_FALSE(result->get());
	// The control connection may tell of the ended program before the state
	// connection tells of the stop.
	EXPECT_TRUE(eventually([&] { return runner.isError(); }, 20s));
	// While in error, motions are refused and recovery fails until the simulator's safety mode is
	// back to 1; then recovery brings status 2.
	EXPECT_FALSE(runner.startMotion(jointTarget(0.1), limits));
	EXPECT_FALSE(runner.tryRecoverFromError());
	simulator.setSafetyMode(1);
	EXPECT_TRUE(runner.tryRecoverFromError());
	EXPECT_EQ(runner.status(), 2);

	// Teach mode on and off.
	EXPECT_TRUE(runner.startGravityCompensation());
	EXPECT_TRUE(simulator.teachModeActive());
	EXPECT_TRUE(runner.stopGravityCompensation());
	EXPECT_FALSE(simulator.teachModeActive());

	// The controller goes away mid-motion.
	result = runner.startMotion(jointTarget(1.0), RateLimits{100, 0.5, 200, 1.0});
	ASSERT_TRUE(result);
	// Dropping both connections mid-motion ends the motion with a false future.
	simulator.dropConnections();
	ASSERT_EQ(result->wait_for(20s), std::future_status::ready);
	EXPECT_FALSE(result->get());
	// Each of the two connections sees the close on its own thread.
	EXPECT_TRUE(eventually([&] { return runner.status() == 0; }, 20s));
}

TEST_F(URRunnerTest, AStalledStreamIsAnErrorThatEndsAWaitingMotionUntilDataFlowsAgain)
{
	Log::ScopedCapture capture(Log::Debug);
	connect();
	const size_t before = simulator.executedCommands().size();
	const MotionResult result = runner.startMotion(jointTarget(1.5), RateLimits{100, 0.5, 200, 1.0});
	ASSERT_TRUE(result);
	// Lowered only after the motion has started, so the fixture's 10 s limit covers the start. 0us
	// selects the driver's own limit, which the log reports as 20 ms: at 500 Hz a period is 2 ms,
	// and ten periods make 20 ms.
	runner.setStalledStreamLimit(0us);  // the driver's own: ten periods of the stream

	// The controller keeps the connections open and stops sending. A loaded
	// machine may have ended the motion already (for the same reason, with the
	// same message); the stall lasts until the test ends it.
	simulator.stallStream();
	ASSERT_TRUE(eventually([&] { return runner.status() == 5; }, 20s));
	EXPECT_TRUE(runner.isError());
	EXPECT_FALSE(runner.canStartNewMotion());
	ASSERT_EQ(result->wait_for(20s), std::future_status::ready);
	EXPECT_FALSE(result->get());
	EXPECT_FALSE(runner.isMoving());
	EXPECT_FALSE(runner.startMotion(jointTarget(0.1), limits));
	// Exactly one motion-ended message, however long the stall lasts.
	EXPECT_EQ(capture->countContaining("stopped sending data during the motion; the motion ended unfinished"), 1u);
	// Ten periods of the 500 Hz stream.
	EXPECT_GE(
		capture->countContaining("ms old, more than the 20 ms allowed); its status is an error until data flows again"), 1u);
	// Nobody sees the arm any more: it is told to stop.
	EXPECT_TRUE(eventually(
		[&] {
			const auto commands = commandsAfter(before);
			return std::any_of(commands.begin(), commands.end(), [](const auto& c) { return c.command == P::StopJ; });
		},
		20s));

	// Once data flows again, the error clears without any recovery call and a new motion may
	// start.
	simulator.resumeStream();
	EXPECT_TRUE(eventually([&] { return runner.canStartNewMotion(); }, 20s));
	EXPECT_GE(capture->countContaining("sends data again"), 1u);
}

TEST_F(URRunnerTest, ArmMovesWhileTheLowerRegistersAreHeldElsewhere)
{
	// The script manual keeps registers 0 to 23 for fieldbus adapters and PLCs:
	// an enabled fieldbus, or another RTDE client, may hold them.
	struct Row
	{
		std::string what;
		bool fieldbus;
		bool otherClient;
	};
	const Row rows[] = {{"fieldbus enabled", true, false}, {"another client holds them", false, true}};
	for (const Row& row : rows)
	{
		simulator.setFieldbusEnabled(row.fieldbus);
		std::unique_ptr<ur_rtde::RtdeConnection> other;
		if (row.otherClient)
		{
			// A second RTDE client claims input int and double registers 0 to 23 and streams only
			// the timestamp at 125 Hz, so the runner must work without those registers.
			other = std::make_unique<ur_rtde::RtdeConnection>(
				simulatorAddress, simulator.ports().rtde, ur_rtde::RtdeConnection::Timeouts{});
			other->connect();
			std::vector<std::string> names;
			std::vector<ur_rtde::DataType> types;
			for (int i = 0; i < 24; ++i)
			{
				names.push_back("input_int_register_" + std::to_string(i));
				types.push_back(ur_rtde::DataType::Int32);
				names.push_back("input_double_register_" + std::to_string(i));
				types.push_back(ur_rtde::DataType::Double);
			}
			other->setupOutputs({"timestamp"}, 125.0);
			other->setupInputs(names, types);
			other->start();
		}
		// Each row connects afresh and disconnects at its end; the other client is destroyed when
		// the row's scope ends.
		connect();
		const Eigen::VectorXd target = jointTarget(0.2);
		const MotionResult result = runner.startMotion(target, RateLimits{100, 1.0, 200, 2.0});
		ASSERT_TRUE(result) << row.what;
		ASSERT_EQ(result->wait_for(20s), std::future_status::ready) << row.what;
		EXPECT_TRUE(result->get()) << row.what;
		EXPECT_TRUE(simulator.jointPositions().isApprox(target, 1e-9)) << row.what;
		EXPECT_TRUE(runner.disconnect());
	}

	// The difference the choice makes: the lower registers are refused, naming them.
	simulator.setFieldbusEnabled(true);
	ur_rtde::RtdeConnection lower(simulatorAddress, simulator.ports().rtde, ur_rtde::RtdeConnection::Timeouts{});
	lower.connect();
	try
	{
		// Register 24 is free and register 0 is held by the fieldbus, so this setup must throw
		// ProtocolError.
		lower.setupInputs(
			{"input_int_register_0", "input_int_register_24"}, {ur_rtde::DataType::Int32, ur_rtde::DataType::Int32});
		FAIL() << "a register held by the fieldbus was given out";
	}
	catch (const ur_rtde::ProtocolError& error)
	{
		const std::string text = error.what();
		// Only the held register is named: the trailing space keeps the match to register 0
		// itself, and register 24 must not appear.
		EXPECT_NE(text.find("input_int_register_0 "), std::string::npos) << text;
		EXPECT_EQ(text.find("input_int_register_24"), std::string::npos) << text;
	}
}
