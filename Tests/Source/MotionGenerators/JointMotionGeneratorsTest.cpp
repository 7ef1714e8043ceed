/*
 * Tests the joint-space generators (point-to-point joint moves, holding still and turning the last
 * joint) by running them through runJointMotion, which feeds each set-point back as the next robot
 * state once per 1 ms cycle. Most checks look only at the recorded set-points: the final joints,
 * finite-difference peak velocity and acceleration against the requested limits, and the finishing
 * iteration against the closed-form duration of a velocity profile. Other tests cover stop
 * requests, copies, and init refusals with the error each one logs. Case tables label each case
 * through SCOPED_TRACE, so a failing assertion names its case.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "Host/Core/Log.h"
#include "Source/Control/MotionGenerators/FlangeMotionGenerator.h"
#include "Source/Control/MotionGenerators/HoldJointPositionMotionGenerator.h"
#include "Source/Control/MotionGenerators/JointPositionMotionGenerator.h"
#include "Source/Model/RobotGroup.h"
#include "Source/Model/RobotJoint.h"
#include "Source/Model/RobotSegmentMap.h"
#include "Tests/Source/MotionGenerators/MotionLoop.h"
#include "Tests/Source/RobotModel/ModelFixtures.h"
#include "Tests/Source/Runtime/RuntimeFixtures.h"

namespace Kestrova {
namespace Robotics {
namespace {

using Testing::pandaArmInstance;
using Testing::pandaReady;

using Testing::JointRun;
using Testing::runJointMotion;

// Fixes the translational limits at 100 and passes velocity and acceleration through as the
// rotational limits, which are the ones the Panda tests vary.
std::unique_ptr<JointPositionMotionGenerator::Parameters> jointMotion(
	const Eigen::VectorXd& target, double velocity, double acceleration)
{
	auto parameters = std::make_unique<JointPositionMotionGenerator::Parameters>();
	parameters->targetJointPositions = target;
	parameters->translationalVelocity = 100.0;
	parameters->rotationalVelocity = velocity;
	parameters->translationalAcceleration = 100.0;
	parameters->rotationalAcceleration = acceleration;
	return parameters;
}

TEST(JointPositionMotionGenerator, ReachesItsTargetWithinTheLimitsOnThePanda)
{
	struct Case
	{
		const char* label;
		double velocity;
		double acceleration;
	};
	// A long move that cruises, and a slow acceleration that never reaches its velocity.
	const std::vector<Case> cases = {{"trapezoid", 0.5, 2.0}, {"triangle", 2.0, 0.5}};
	const auto instance = pandaArmInstance();
	const Eigen::VectorXd start = pandaReady();
	Eigen::VectorXd target = start;
	// The comma initializer needs target to already hold seven entries, which it gets by copying
	// start.
	target << 0.6, -0.2, 0.3, -1.9, 0.1, 1.2, -0.3;
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.label);
		JointPositionMotionGenerator generator(jointMotion(target, c.velocity, c.acceleration));
		const JointRun run = runJointMotion(generator, instance, start, 10.0);
		ASSERT_TRUE(run.finished);
		EXPECT_FALSE(run.error);
		// The last set-point must land on the target to within 1e-6 rad.
		EXPECT_LT((run.setpoints.back() - target).cwiseAbs().maxCoeff(), 1e-6);
		for (Eigen::Index joint = 0; joint < target.size(); ++joint)
		{
			// The acceleration check gets a looser relative margin than the velocity check because
			// the second difference divides by the squared cycle (1e-6), which magnifies rounding
			// in the positions.
			EXPECT_LE(run.peakVelocity(joint, start), c.velocity * (1 + 1e-9)) << "joint " << joint;
			EXPECT_LE(run.peakAcceleration(joint, start), c.acceleration * (1 + 1e-6)) << "joint " << joint;
		}
		// The joint with the longest move decides the end: the first cycle after its profile.
		const double longest = (target - start).cwiseAbs().maxCoeff();
		// v²/a is the distance spent speeding up to v and braking back from it. A longer move
		// cruises. For the trapezoid (v 0.5, a 2), v²/a is 0.125, so a longer move takes
		// longest/0.5 + 0.25 s. For the triangle (v 2, a 0.5), v²/a is 8 rad, so the move never
		// cruises and takes 2·sqrt(longest/0.5).
		const double expected = c.velocity * c.velocity / c.acceleration < longest
			? longest / c.velocity + c.velocity / c.acceleration
			: 2 * std::sqrt(longest / c.acceleration);
		// The tolerance is one cycle because the profile ends between two cycles.
		EXPECT_NEAR(run.lastIteration * JointRun::cycleTime, expected, JointRun::cycleTime);
	}
}

TEST(JointPositionMotionGenerator, ATargetAtTheStartFinishesAtTheSecondStep)
{
	// A target equal to the start joints needs no profile, yet the generator still answers the
	// first step and only reports finished at iteration 1.
	JointPositionMotionGenerator generator(jointMotion(pandaReady(), 1.0, 1.0));
	const JointRun run = runJointMotion(generator, pandaArmInstance(), pandaReady(), 1.0);
	ASSERT_TRUE(run.finished);
	EXPECT_EQ(run.lastIteration, 1);
	EXPECT_EQ(run.setpoints.back(), pandaReady());
}

TEST(JointPositionMotionGenerator, RefusesBadTargetsWithTheirMessage)
{
	// Takes the limits of joint 3 as a (lower, upper) pair, as the case labels use them.
	const auto limits = pandaArmInstance()->model()->mainGroup()->segments().joints(true).at(3)->limits();
	Eigen::VectorXd onLimit = pandaReady();
	onLimit(3) = limits.first;
	Eigen::VectorXd beyondLimit = pandaReady();
	// The target is pushed only 1e-9 past the upper limit, so even this small excess must be
	// refused.
	beyondLimit(3) = limits.second + 1e-9;
	struct Case
	{
		const char* label;
		Eigen::VectorXd target;
		double velocity;
		const char* message;  // null: accepted
	};
	// The first case shows that a target exactly on a limit is accepted.
	const std::vector<Case> cases = {
		{"on the lower limit", onLimit, 1.0, nullptr},
		{"beyond the upper limit", beyondLimit, 1.0, "Target position out of range for joint 3"},
		{"too few joints", Eigen::VectorXd::Zero(6), 1.0, "Wrong number of joints"},
		{"negative velocity", pandaReady(), -0.1, "Requested joint velocity is negative"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.label);
		// The capture starts before the generator exists, so everything init logs is recorded for
		// the message check.
		Log::ScopedCapture capture(Log::Debug);
		JointPositionMotionGenerator generator(jointMotion(c.target, c.velocity, 1.0));
		// init must succeed exactly for the case without a message.
		EXPECT_EQ(generator.init(Testing::stateAt(pandaArmInstance(), pandaReady())), c.message == nullptr);
		if (c.message)
		{
			EXPECT_TRUE(capture->contains(Log::Error, "JointPositionMotionGenerator", c.message));
		}
	}
}

TEST(JointPositionMotionGenerator, LimitsThatAreNotPositiveEndTheMotionWithAnErrorWhereTheRobotIs)
{
	// The custom arm has two joints: a revolute joint (rad) and a prismatic joint (mm).
	auto customTarget = Eigen::VectorXd(2);
	customTarget << 0.5, 20.0;
	struct Case
	{
		const char* label;
		std::shared_ptr<RobotInstance> instance;
		Eigen::VectorXd start;
		std::unique_ptr<JointPositionMotionGenerator::Parameters> parameters;
	};
	std::vector<Case> cases;
	Eigen::VectorXd pandaTarget = pandaReady();
	// Only joint 0 moves, so a profile has to be planned and the zero limit comes into play.
	pandaTarget(0) += 0.5;
	cases.push_back({"zero rotational velocity", pandaArmInstance(), pandaReady(), jointMotion(pandaTarget, 0.0, 1.0)});
	cases.push_back({"zero rotational acceleration", pandaArmInstance(), pandaReady(), jointMotion(pandaTarget, 1.0, 0.0)});
	auto prismatic = jointMotion(customTarget, 1.0, 1.0);
	// Only the translational velocity is zero. The rotational limits stay positive, so this
	// failure can only come from applying translational limits to the prismatic joint.
	prismatic->translationalVelocity = 0.0;
	cases.push_back({"zero translational velocity on a prismatic joint",
		std::make_shared<RobotInstance>(Testing::customModelWithoutFlange()), Eigen::VectorXd::Zero(2), std::move(prismatic)});
	for (auto& c : cases)
	{
		SCOPED_TRACE(c.label);
		JointPositionMotionGenerator generator(std::move(c.parameters));
		const JointRun run = runJointMotion(generator, c.instance, c.start, 1.0);
		// The first step already ends the run: a single set-point, finished with an error and left
		// at the start joints.
		ASSERT_EQ(run.setpoints.size(), 1u);
		EXPECT_TRUE(run.finished);
		EXPECT_TRUE(run.error);
		EXPECT_EQ(run.setpoints.back(), c.start);
	}
}

TEST(JointPositionMotionGenerator, PrismaticJointsUseTheTranslationalLimits)
{
	// A revolute joint (rad) and a prismatic joint (mm) of the custom arm.
	const auto instance = std::make_shared<RobotInstance>(Testing::customModelWithoutFlange());
	Eigen::VectorXd target(2);
	target << 0.5, 30.0;
	// Revolute joint: 0.5 rad at 1 rad/s and 4 rad/s² has v²/a = 0.25 < 0.5, so it cruises and
	// ends after 0.5 + 0.25 = 0.75 s.
	auto parameters = jointMotion(target, 1.0, 4.0);
	parameters->translationalVelocity = 10.0;
	parameters->translationalAcceleration = 20.0;
	JointPositionMotionGenerator generator(std::move(parameters));
	const Eigen::VectorXd start = Eigen::VectorXd::Zero(2);
	const JointRun run = runJointMotion(generator, instance, start, 10.0);
	ASSERT_TRUE(run.finished);
	// Each joint reaches its own velocity limit. Joint 0 still peaks at 1 rad/s although it ends
	// far earlier, so the joints are not slowed to finish together.
	EXPECT_NEAR(run.peakVelocity(0, start), 1.0, 0.01);
	EXPECT_NEAR(run.peakVelocity(1, start), 10.0, 0.01);
	// 30 mm at 10 mm/s and 20 mm/s²: 3 s + 0.5 s; the revolute joint is done long before.
	EXPECT_NEAR(run.lastIteration * JointRun::cycleTime, 3.5, JointRun::cycleTime);
}

TEST(JointPositionMotionGenerator, AStopBrakesWithinTheAccelerationLimitToAStandstill)
{
	const double velocity = 1.0;
	const double acceleration = 2.0;
	const auto instance = pandaArmInstance();
	const Eigen::VectorXd start = pandaReady();
	Eigen::VectorXd target = start;
	target(0) += 1.5;
	target(2) -= 0.5;
	// Joint 0 reaches 1 rad/s after 0.5 s, having covered 0.25 rad. At step 1000 (1 s) it is about
	// 0.75 rad along, and braking adds 0.25 rad, so it stops near 1.0 rad, short of the 1.5 rad
	// target.
	const int stopAt = 1000;  // cruising: the acceleration phase takes 0.5 s
	JointPositionMotionGenerator generator(jointMotion(target, velocity, acceleration));
	const JointRun run = runJointMotion(generator, instance, start, 5.0, [&](int step) {
		if (step == stopAt)
		{
			// A stop request on a moving generator must be accepted.
			EXPECT_TRUE(generator.requestStop());
		}
	});
	ASSERT_TRUE(run.finished);
	EXPECT_FALSE(run.error);
	for (Eigen::Index joint = 0; joint < start.size(); ++joint)
		EXPECT_LE(run.peakAcceleration(joint, start), acceleration * (1 + 1e-6)) << "joint " << joint;
	// At rest: the last cycle moved no faster than one cycle of braking allows,
	// and braking from 1 rad/s took 0.5 s.
	const auto& last = run.setpoints.back();
	// Final speed is the largest joint step of the last cycle divided by the cycle time.
	const double finalVelocity = (last - run.setpoints[run.setpoints.size() - 2]).cwiseAbs().maxCoeff() / JointRun::cycleTime;
	// One cycle of braking at 2 rad/s² leaves 0.002 rad/s; the 1% margin absorbs rounding.
	EXPECT_LE(finalVelocity, acceleration * JointRun::cycleTime * 1.01);
	// The time from the stop to the finish should match v/a = 0.5 s to within two cycles.
	EXPECT_NEAR((run.lastIteration - stopAt) * JointRun::cycleTime, velocity / acceleration, 2 * JointRun::cycleTime);
	EXPECT_LT(last(0), target(0) - 0.1);
}

TEST(JointPositionMotionGenerator, AStopAtRestFinishesAtOnceWhereTheRobotIs)
{
	Eigen::VectorXd target = pandaReady();
	target(1) += 0.3;
	JointPositionMotionGenerator generator(jointMotion(target, 1.0, 1.0));
	const JointRun run = runJointMotion(generator, pandaArmInstance(), pandaReady(), 1.0, [&](int step) {
		// The stop arrives before the first step, so the generator never leaves the start joints
		// and finishes at iteration 1.
		if (step == 0)
			generator.requestStop();
	});
	ASSERT_TRUE(run.finished);
	EXPECT_EQ(run.lastIteration, 1);
	EXPECT_EQ(run.setpoints.back(), pandaReady());
}

TEST(JointPositionMotionGenerator, ACopyMustBeInitialisedAndThenMovesLikeTheOriginal)
{
	Eigen::VectorXd target = pandaReady();
	target(5) += 0.4;
	JointPositionMotionGenerator original(jointMotion(target, 1.0, 1.0));
	ASSERT_TRUE(original.init(Testing::stateAt(pandaArmInstance(), pandaReady())));
	// The copy is taken after the original's successful init, but canStart shows that the copy
	// does not inherit that readiness.
	JointPositionMotionGenerator copy(original);
	EXPECT_FALSE(copy.canStart());
	// runJointMotion initialises each generator again, so the original is initialised twice. Both
	// runs must then yield identical set-points.
	const JointRun fromOriginal = runJointMotion(original, pandaArmInstance(), pandaReady(), 5.0);
	const JointRun fromCopy = runJointMotion(copy, pandaArmInstance(), pandaReady(), 5.0);
	EXPECT_EQ(fromCopy.setpoints, fromOriginal.setpoints);
}

TEST(HoldJointPositionMotionGenerator, HoldsUntilItsTimeIsOverOrItIsStopped)
{
	struct Case
	{
		const char* label;
		bool limited;
		double duration;
		int stopAt;  // -1: never
		int finishedAt;  // -1: still holding after 2 s
	};
	// In the limited cases the finish comes one cycle after the elapsed time (iteration × 1 ms)
	// reaches the duration: 0 s finishes at iteration 1, 0.5 s at 501. A stop before iteration 500
	// ends the hold at that same iteration.
	const std::vector<Case> cases = {
		{"unlimited", false, 0.0, -1, -1},
		{"unlimited, stopped", false, 0.0, 500, 500},
		{"zero duration", true, 0.0, -1, 1},
		{"half a second", true, 0.5, -1, 501},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.label);
		auto parameters = std::make_unique<HoldJointPositionMotionGenerator::Parameters>();
		parameters->duration = c.duration;
		parameters->limited = c.limited;
		HoldJointPositionMotionGenerator generator(std::move(parameters));
		const JointRun run = runJointMotion(generator, pandaArmInstance(), pandaReady(), 2.0, [&](int step) {
			if (step == c.stopAt)
				generator.requestStop();
		});
		// The unlimited hold without a stop is still unfinished when the 2 s budget runs out.
		EXPECT_EQ(run.finished, c.finishedAt >= 0);
		if (c.finishedAt >= 0)
		{
			EXPECT_EQ(run.lastIteration, c.finishedAt);
		}
		// Whichever way each case ends, the last set-point is the start joints.
		EXPECT_EQ(run.setpoints.back(), pandaReady());
	}
}

TEST(HoldJointPositionMotionGenerator, RefusesAStartStateOfAnotherRobot)
{
	HoldJointPositionMotionGenerator generator(std::make_unique<HoldJointPositionMotionGenerator::Parameters>());
	Log::ScopedCapture capture(Log::Debug);
	// Six joints do not fit the seven-joint Panda, so init refuses the state.
	EXPECT_FALSE(generator.init(Testing::stateAt(pandaArmInstance(), Eigen::VectorXd::Zero(6))));
	// The earlier refusal does not stop the same generator from being initialised later.
	EXPECT_TRUE(generator.init(Testing::stateAt(pandaArmInstance(), pandaReady())));
}

std::unique_ptr<FlangeMotionGenerator::Parameters> flangeTurn(double angle)
{
	// The rotational limits are 1 rad/s and 2 rad/s², so braking from full speed takes 0.5 s.
	auto parameters = std::make_unique<FlangeMotionGenerator::Parameters>();
	parameters->velocity = 1.0;
	parameters->angle = angle;
	parameters->rotationalVelocity = 1.0;
	parameters->rotationalAcceleration = 2.0;
	return parameters;
}

TEST(FlangeMotionGenerator, TurnsAwayFromTheNearerLimitAndStaysClearOfIt)
{
	const double upper = pandaArmInstance()->model()->mainGroup()->segments().joints(true).back()->limits().second;
	struct Case
	{
		double start;
		double angle;
		double target;
	};
	// Starts near either limit turn toward the middle by the full angle. From -0.5, a turn of 5
	// would pass the upper limit, so it stops limitMargin short of it. From 0.0 the turn goes
	// negative.
	const std::vector<Case> cases = {
		{2.85, 1.0, 1.85},
		{-2.85, 1.0, -1.85},
		{-0.5, 5.0, upper - FlangeMotionGenerator::limitMargin},
		{0.0, 1.0, -1.0},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.start);
		Eigen::VectorXd start = pandaReady();
		start(6) = c.start;
		FlangeMotionGenerator generator(flangeTurn(c.angle));
		const JointRun run = runJointMotion(generator, pandaArmInstance(), start, 10.0);
		ASSERT_TRUE(run.finished);
		EXPECT_FALSE(run.error);
		EXPECT_NEAR(run.setpoints.back()(6), c.target, 1e-12);
		// Only the last joint moves; the other six stay exactly at their start values.
		EXPECT_EQ(run.setpoints.back().head(6), start.head(6));
		EXPECT_LE(run.peakAcceleration(6, start), 2.0 * (1 + 1e-6));
	}
}

TEST(FlangeMotionGenerator, AStopBrakesAndFinishes)
{
	FlangeMotionGenerator generator(flangeTurn(2.0));
	const Eigen::VectorXd start = pandaReady();
	const JointRun run = runJointMotion(generator, pandaArmInstance(), start, 10.0, [&](int step) {
		// With a 2 rad turn, the profile speeds up for 0.5 s, cruises for 1.5 s and brakes for 0.5
		// s, so step 1000 falls in the cruise. The stop then brakes for about 0.5 s.
		if (step == 1000)
			generator.requestStop();
	});
	ASSERT_TRUE(run.finished);
	EXPECT_LE(run.peakAcceleration(6, start), 2.0 * (1 + 1e-6));
	EXPECT_NEAR((run.lastIteration - 1000) * JointRun::cycleTime, 0.5, 2 * JointRun::cycleTime);
}

TEST(FlangeMotionGenerator, AStepWithoutASuccessfulInitIsAnErrorWithoutSetPoint)
{
	ControlIterationInfo info;
	info.iteration = 0;
	info.robotState = Testing::stateAt(pandaArmInstance(), pandaReady());
	FlangeMotionGenerator neverInitialised(flangeTurn(1.0));
	FlangeMotionGenerator refused(flangeTurn(1.0));
	Log::ScopedCapture capture(Log::Debug);
	auto standing = flangeTurn(1.0);
	standing->velocity = 0.0;
	FlangeMotionGenerator zeroVelocity(std::move(standing));
	// A zero velocity parameter makes init fail.
	EXPECT_FALSE(zeroVelocity.init(Testing::stateAt(pandaArmInstance(), pandaReady())));
	// A three-joint start state makes init fail.
	EXPECT_FALSE(refused.init(Testing::stateAt(pandaArmInstance(), Eigen::VectorXd::Zero(3))));
	// The three generators have no init, a refused init and a refused parameter set. Stepping any
	// of them directly must report finished with an error and an empty set-point.
	for (FlangeMotionGenerator* generator : {&neverInitialised, &refused, &zeroVelocity})
	{
		const auto output = (*generator)(info);
		EXPECT_TRUE(output.finished);
		EXPECT_TRUE(output.error);
		EXPECT_EQ(output.value.size(), 0);
	}
}

}  // namespace
}  // namespace Robotics
}  // namespace Kestrova
