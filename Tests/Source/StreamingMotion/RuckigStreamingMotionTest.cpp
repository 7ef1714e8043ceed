/*
 * Tests the Cartesian streaming generator by wrapping it in ClosedLoop, which feeds each command
 * back as the next measured joint state, on the Panda and UR5e fixtures. The tests cover refusal
 * of unsupported robots and parameter records with the logged reason, following a goal sent before
 * init and holding it without finishing, keeping the previous goal when inverse kinematics fails,
 * and a stop whose braking stays under a jerk bound. Each test builds the generator from a limits
 * record, calls init through the loop, and only then steps. Goal updates that need inverse
 * kinematics are repeated through untilSolved.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Host/Core/Log.h"
#include "Source/Control/Streaming/RuckigMotionGenerators.h"
#include "Tests/Source/Runtime/StreamTestRobot.h"
#include "Tests/Source/StreamingMotion/StreamingFixtures.h"

namespace Kestrova {
namespace Robotics {
namespace {

using Testing::ClosedLoop;
using Testing::StreamingRobot;
using Generator = RuckigCartesianStreamingMotionGenerator;

// Log category that the generator's own messages are matched against with capture->contains.
const std::string Category = "RuckigCartesianStreamingMotionGenerator";

// A parameters record of a different type, so the generator is handed a record it cannot use.
struct OtherParameters : MotionGeneratorParametersBase<OtherParameters>
{};

std::vector<StreamingRobot> servedRobots()
{
	return {Testing::urRobot(), Testing::pandaRobot()};
}

TEST(RuckigStreamingMotion, RefusesRobotsAndParametersItCannotServe)
{
	struct Case
	{
		const char* name;
		std::function<std::unique_ptr<MotionGeneratorParametersInterface>()> parameters;
		bool twoJointRobot;
		/// A start state with this many joint values; 0 for the robot's own count.
		Eigen::Index stateJoints;
		std::string message;
	};
	using Parameters = Generator::Parameters;
	// limits(v, a, j) fills the second and fourth slots with 0 and the cycle time with CycleTime
	// (0.001). The zero cycle time case builds the record directly, with 0.0 as its last value.
	const Case cases[] = {
		{"robot with two joints", [] { return Testing::limits(1, 5, 50); }, true, 0, "This number of joints is not supported: 2"},
		{"record of another generator", [] { return std::make_unique<OtherParameters>(); }, false, 0, ""},
		{"state with six joints for seven", [] { return Testing::limits(1, 5, 50); }, false, 6,
			"The configured number of DOFs (7) does not agree with the number of joints of the robot (6)"},
		{"zero jerk", [] { return Testing::limits(1, 5, 0); }, false, 0,
			"The motion cannot start: maximum velocity, acceleration, jerk and the cycle time must be positive"},
		{"negative velocity", [] { return Testing::limits(-1, 5, 50); }, false, 0,
			"The motion cannot start: maximum velocity, acceleration, jerk and the cycle time must be positive"},
		{"zero cycle time", [] { return std::make_unique<Parameters>(1, 0, 5, 0, 50, 0.0); }, false, 0,
			"The motion cannot start: maximum velocity, acceleration, jerk and the cycle time must be positive"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		// Captures from Debug level upward, so the Error line checked below is recorded.
		Log::ScopedCapture capture(Log::Debug);
		StreamingRobot robot = Testing::pandaRobot();
		if (c.twoJointRobot)
			robot = {"two joints", Testing::twoJointInstance(), Eigen::VectorXd::Constant(2, 0.1)};
		// conservativeResize(6) keeps the first six of the Panda's seven start values, so init
		// sees one joint too few and the log names 7 and 6.
		if (c.stateJoints != 0)
			robot.start.conservativeResize(c.stateJoints);
		// The generator is built after the robot has been changed, because ClosedLoop takes its
		// own copy of the robot.
		Generator generator(c.parameters(), robot.instance);
		ClosedLoop loop(generator, robot);

		EXPECT_FALSE(loop.init());
		EXPECT_FALSE(generator.canStart());
		// An empty message means the case checks only the refusal, not the log.
		if (!c.message.empty())
		{
			EXPECT_TRUE(capture->contains(Log::Error, Category, c.message));
		}
		if (c.twoJointRobot)
		{
			// Nothing to stop or steer; a step by mistake ends at once on the current joints.
			EXPECT_FALSE(generator.requestStop());
			EXPECT_FALSE(generator.updateGoal(Eigen::Isometry3d::Identity()));
			// A step after a refused init must both finish and flag an error, returning the
			// two-joint start configuration unchanged.
			const auto output = loop.step();
			EXPECT_TRUE(output.finished && output.error);
			EXPECT_EQ(output.value, robot.start);
		}
	}
}

TEST(RuckigStreamingMotion, FollowsAGoalSentBeforeTheStartAndHoldsItWithoutFinishing)
{
	for (const StreamingRobot& robot : servedRobots())
	{
		SCOPED_TRACE(robot.name);
		Eigen::VectorXd target = robot.start;
		target.array() += 0.2;
		// The goal is the tip pose with every joint 0.2 rad past the start, so the goal is known
		// to be reachable.
		const Eigen::Isometry3d goal = robot.tipPose(target);

		// The second and fourth values of the record are not read: were they limits,
		// nothing could move faster than 0.001.
		Generator generator(std::make_unique<Generator::Parameters>(1.0, 0.001, 5.0, 0.001, 50.0, 0.001), robot.instance);
		ClosedLoop loop(generator, robot);
		// A goal is accepted before init. Init then has to solve it, which is why init itself runs
		// under untilSolved.
		EXPECT_TRUE(generator.updateGoal(goal));
		bool initialised = false;
		ASSERT_TRUE(Testing::untilSolved([&] { initialised = loop.init(); }));
		ASSERT_TRUE(initialised);
		Eigen::VectorXd heldPosition;
		// 3000 cycles give 3 s of simulated time. The snapshot at cycle 2900 must equal the final
		// command exactly, so the last 99 commands are bitwise identical.
		for (int cycle = 0; cycle < 3000; ++cycle)
		{
			const auto output = loop.step();
			ASSERT_FALSE(output.finished || output.error) << "cycle " << cycle;
			if (cycle == 2900)
				heldPosition = output.value;
		}
		EXPECT_TRUE(Testing::posesNear(goal, loop.tipPose(), 1e-2, 1e-4));
		EXPECT_EQ(loop.position(), heldPosition) << "the goal is held";
		// The lower bounds show that the arm really moved. The upper bounds are the limits 1, 5
		// and 50, with slack for finite-difference rounding.
		EXPECT_GT(loop.peakVelocity(), 0.1);
		EXPECT_LE(loop.peakVelocity(), 1.0 + 1e-9);
		EXPECT_GT(loop.peakAcceleration(), 0.1);
		EXPECT_LE(loop.peakAcceleration(), 5.0 + 1e-6);
		EXPECT_LE(loop.takePeakJerk(), 50.0 + 1e-3);
	}
}

TEST(RuckigStreamingMotion, FailedKinematicsKeepThePreviousGoal)
{
	const StreamingRobot robot = Testing::pandaRobot();
	Eigen::VectorXd target = robot.start;
	target.array() -= 0.15;
	Generator generator(Testing::limits(1.0, 5.0, 50.0), robot.instance);
	ClosedLoop loop(generator, robot);
	ASSERT_TRUE(loop.init());
	// The target lies 0.15 rad below the start on every joint. 100 cycles (0.1 s) then put the
	// motion under way.
	ASSERT_TRUE(Testing::untilSolved([&] { generator.updateGoal(robot.tipPose(target)); }));
	for (int cycle = 0; cycle < 100; ++cycle)
		loop.step();

	Log::ScopedCapture capture(Log::Debug);
	Eigen::Isometry3d unreachable = Eigen::Isometry3d::Identity();
	// 5000 along world X is far outside the arm's reach, so its inverse kinematics fails.
	unreachable.translation() << 5000.0, 0.0, 0.0;
	// updateGoal still returns true; the failure shows only in the log.
	EXPECT_TRUE(generator.updateGoal(unreachable));
	const auto failures = capture->texts(Log::Error, "");
	ASSERT_EQ(failures.size(), 1u);
	// rfind at position 0 tests that the text starts with the prefix.
	EXPECT_EQ(failures[0].rfind("Failed to compute inverse kinematics for current target pose: \n", 0), 0u) << failures[0];
	EXPECT_NE(failures[0].find("5000"), std::string::npos) << "the pose is printed";

	// 2000 more error-free cycles must still end at the earlier target, so the failed goal left no
	// trace.
	for (int cycle = 0; cycle < 2000; ++cycle)
		ASSERT_FALSE(loop.step().error);
	EXPECT_TRUE(Testing::posesNear(robot.tipPose(target), loop.tipPose(), 1e-2, 1e-4));
}

TEST(RuckigStreamingMotion, StopBringsEveryJointToRestUnderTheStopJerkAndFinishes)
{
	for (const StreamingRobot& robot : servedRobots())
	{
		SCOPED_TRACE(robot.name);
		Eigen::VectorXd farAway = robot.start;
		farAway.array() += 1.0;
		// The goal is 1 rad away on every joint. After 400 cycles the joints are still moving when
		// the stop comes.
		Generator generator(Testing::limits(0.8, 4.0, 40.0), robot.instance);
		ClosedLoop loop(generator, robot);
		ASSERT_TRUE(loop.init());
		ASSERT_TRUE(Testing::untilSolved([&] { generator.updateGoal(robot.tipPose(farAway)); }));
		for (int cycle = 0; cycle < 400; ++cycle)
			ASSERT_FALSE(loop.step().finished);
		const Eigen::VectorXd velocityAtStop = loop.velocity();
		ASSERT_GT(velocityAtStop.tail(velocityAtStop.size() - 3).cwiseAbs().minCoeff(), 1e-3)
			<< "the joints after the third move when the stop comes";

		Log::ScopedCapture capture(Log::Debug);
		// Once a stop is requested, endMotionWhenGoalReached reports true and can no longer be
		// turned off, and goal updates are refused with a debug message.
		EXPECT_TRUE(generator.requestStop());
		EXPECT_TRUE(generator.endMotionWhenGoalReached());
		EXPECT_FALSE(generator.setEndMotionWhenGoalReached(false)) << "a stop in progress cannot be undone";
		EXPECT_FALSE(generator.updateGoal(robot.tipPose(robot.start)));
		EXPECT_TRUE(capture->contains(Log::Debug, Category, "Can't update goal position: stopping in progress"));

		// The first cycles still carry the jerk of the motion before the stop.
		for (int cycle = 0; cycle < 3; ++cycle)
			ASSERT_FALSE(loop.step().finished);
		// Discards the peak jerk gathered so far, so the bound below covers only the braking.
		loop.takePeakJerk();
		// Braking from 0.8 rad/s under a jerk of 8 rad/s³ takes about 0.63 s.
		ASSERT_TRUE(loop.runUntilFinished(5000));
		EXPECT_LE(loop.takePeakJerk(), 12.0 + 1e-3);
		const Eigen::VectorXd restingPosition = loop.position();
		// A further step after finishing must still report finished and repeat the resting
		// position.
		const auto afterwards = loop.step();
		EXPECT_TRUE(afterwards.finished);
		EXPECT_EQ(afterwards.value, restingPosition) << "every joint stands still";
	}
}

}  // namespace
}  // namespace Robotics
}  // namespace Kestrova
