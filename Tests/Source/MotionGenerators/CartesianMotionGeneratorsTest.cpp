/*
 * Tests the two straight-line Cartesian generators on a Panda instance.
 * CartesianInterpolationMotionGenerator outputs effector poses, and
 * CartesianInterpolationJointMotionGenerator turns such a line into joint set-points. Each test
 * builds its target from the ready pose with moved, sets its rate limits with line, and drives the
 * generator through runPoseMotion or runJointMotion, which can call back at a chosen step to
 * request a stop. The checks cover the trapezoid and triangle duration helpers, synchronised
 * translation and rotation, tiny targets, braking along the line, refused limits, and holding
 * still after an IK failure.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "Host/Core/Log.h"
#include "Source/Control/MotionGenerators/CartesianInterpolationJointMotionGenerator.h"
#include "Source/Control/MotionGenerators/CartesianInterpolationMotionGenerator.h"
#include "Tests/Source/MotionGenerators/MotionLoop.h"
#include "Tests/Source/RobotModel/ModelFixtures.h"
#include "Tests/Source/Runtime/RuntimeFixtures.h"

namespace Kestrova {
namespace Robotics {
namespace {

using Testing::pandaArmInstance;
using Testing::pandaReady;

using Generator = CartesianInterpolationMotionGenerator;
using Testing::JointRun;

constexpr double degree = M_PI / 180.0;

Eigen::Isometry3d effectorAt(const std::shared_ptr<RobotInstance>& instance, const Eigen::VectorXd& q)
{
	// The effector pose in world coordinates: the base placement times the forward-kinematics
	// effector pose.
	return instance->world_T_base() * instance->forwardKinematics(q)->base_T_effector.value();
}

/// The start pose moved by translation (mm, world axes) and turned by angle about axis (world axes).
Eigen::Isometry3d moved(const Eigen::Isometry3d& start, const Eigen::Vector3d& translation, double angle = 0.0,
	const Eigen::Vector3d& axis = Eigen::Vector3d::UnitZ())
{
	Eigen::Isometry3d target = start;
	target.translation() += translation;
	// The turn multiplies from the left, so it is about a world axis rather than the effector's
	// own, and the shift is added independently of it.
	target.linear() = Eigen::AngleAxisd(angle, axis.normalized()).toRotationMatrix() * start.linear();
	return target;
}

std::unique_ptr<Generator::Parameters> line(
	const Eigen::Isometry3d& target, double translational = 100.0, double rotational = 1.0)
{
	auto parameters = std::make_unique<Generator::Parameters>();
	parameters->target = target;
	parameters->translationalVelocity = translational;
	parameters->rotationalVelocity = rotational;
	// Accelerations equal velocities numerically, so with the defaults reaching cruise speed takes
	// 1 s for translation and for rotation.
	parameters->translationalAcceleration = translational;
	parameters->rotationalAcceleration = rotational;
	return parameters;
}

double distanceToLine(const Eigen::Vector3d& point, const Eigen::Vector3d& from, const Eigen::Vector3d& to)
{
	const Eigen::Vector3d direction = (to - from).normalized();
	const Eigen::Vector3d offset = point - from;
	// The perpendicular distance from point to the infinite line through from and to.
	return (offset - offset.dot(direction) * direction).norm();
}

TEST(CartesianInterpolationMotionGenerator, DurationAndVelocityHelpers)
{
	struct Case
	{
		const char* label;
		double value;
		double expected;
	};
	// Trapezoid when v²/a ≤ d: d/v + v/a = 100/10 + 10/10 = 11 s; otherwise a triangle of 2√(d/a)
	// = 2√0.1 s. velocityToAchieveDuration inverts this, giving 0 when no velocity can meet the
	// duration, and √(a·d) for exactly the triangle time.
	const std::vector<Case> cases = {
		{"no distance takes no time", Generator::estimatedDuration(0, 10, 10), 0.0},
		{"trapezoid: 100/10 + 10/10", Generator::estimatedDuration(100, 10, 10), 11.0},
		{"triangle when 10²/10 > 1", Generator::estimatedDuration(1, 10, 10), 2 * std::sqrt(0.1)},
		{"cruise velocity for 11 s", Generator::velocityToAchieveDuration(100, 11, 10), 10.0},
		{"no distance needs no velocity", Generator::velocityToAchieveDuration(0, 3, 10), 0.0},
		{"shorter than possible", Generator::velocityToAchieveDuration(100, 5, 10), 0.0},
		{"exactly the triangle", Generator::velocityToAchieveDuration(1, 2 * std::sqrt(0.1), 10), std::sqrt(10 * 1)},
		{"0.1 rad stretched to 2 s", Generator::estimatedDuration(0.1, Generator::velocityToAchieveDuration(0.1, 2, 1), 1), 2.0},
	};
	for (const auto& c : cases)
		EXPECT_NEAR(c.value, c.expected, 1e-9) << c.label;
}

TEST(CartesianInterpolationMotionGenerator, TranslationAndRotationAreSynchronised)
{
	// 100 mm at 100 mm/s, 100 mm/s² takes 2 s; 0.1 rad at 1 rad/s, 1 rad/s² alone
	// would take 0.632 s and is slowed down to end together with the translation.
	const auto instance = pandaArmInstance();
	const RobotState start = Testing::stateAt(instance, pandaReady());
	const Eigen::Isometry3d startPose = effectorAt(instance, pandaReady());
	const Eigen::Isometry3d target = moved(startPose, Eigen::Vector3d(100, 0, 0), 0.1);
	Generator generator(line(target));
	const auto outputs = Testing::runPoseMotion(generator, start, 5.0);
	EXPECT_NEAR(generator.duration(), 2.0, 1e-12);
	ASSERT_TRUE(outputs.back().finished);
	EXPECT_EQ(outputs.size(), 2002u);  // the first step after 2 s, counting the one at 0
	// The profiles are symmetric: half way in time is half way in distance and angle.
	const Eigen::Isometry3d middle = outputs[1000].value;
	// With one output per millisecond starting at 0, outputs[1000] is t = 1 s, half of the 2 s
	// motion.
	EXPECT_TRUE(Testing::posesNear(moved(startPose, Eigen::Vector3d(50, 0, 0), 0.05), middle, 1e-9, 1e-9));
	EXPECT_TRUE(Testing::posesNear(target, outputs.back().value, 1e-9, 1e-9));
}

TEST(CartesianInterpolationMotionGenerator, StartsFromTheEffectorPoseTheRobotReportsInTheWorld)
{
	// A robot that reports its effector: the commanded pose wins over the
	// measured one and over the kinematics, and the base placement applies.
	const auto instance = pandaArmInstance();
	const Eigen::Isometry3d world_T_base = Testing::skewPose(0.4, Eigen::Vector3d(200, -100, 50));
	instance->set_world_T_base(world_T_base);
	const Eigen::Isometry3d commanded = Testing::skewPose(0.2, Eigen::Vector3d(300, 20, 500));
	JointState joints;
	joints.position.measured = pandaReady();
	CartesianQuantities effector;
	effector.measured = Testing::skewPose(-0.3, Eigen::Vector3d(310, 0, 480));
	effector.commanded = commanded;
	// No base frame is given, and the effector has both measured and commanded values, so the
	// choice between them is tested.
	const RobotState start(instance, joints, CartesianFrames{std::nullopt, effector}, 0, 0);

	const Eigen::Isometry3d target = moved(world_T_base * commanded, Eigen::Vector3d(0, 0, 40), 0.2);
	Generator generator(line(target));
	const auto outputs = Testing::runPoseMotion(generator, start, 5.0);
	ASSERT_TRUE(outputs.back().finished);
	// The first output is the commanded pose placed in the world by world_T_base.
	EXPECT_TRUE(Testing::posesNear(world_T_base * commanded, outputs.front().value, 1e-9, 1e-9));
	EXPECT_TRUE(Testing::posesNear(target, outputs.back().value, 1e-9, 1e-9));
	// A copy plans alike once initialised.
	Generator copy(generator);
	// The copy cannot start until runPoseMotion initialises it from the same state; after that its
	// outputs match the original's to 1e-12.
	EXPECT_FALSE(copy.canStart());
	const auto fromCopy = Testing::runPoseMotion(copy, start, 5.0);
	ASSERT_EQ(fromCopy.size(), outputs.size());
	EXPECT_TRUE(fromCopy[outputs.size() / 2].value.isApprox(outputs[outputs.size() / 2].value, 1e-12));
}

TEST(CartesianInterpolationMotionGenerator, SmallTargetsAreEitherNoMotionOrReachedExactly)
{
	const auto instance = pandaArmInstance();
	const RobotState start = Testing::stateAt(instance, pandaReady());
	const Eigen::Isometry3d startPose = effectorAt(instance, pandaReady());
	struct Case
	{
		const char* label;
		Eigen::Isometry3d target;
		Eigen::Isometry3d end;
		// 0 leaves the output count unchecked.
		size_t steps;  // up to the one that finishes
	};
	// 0.005 mm with 0.05° counts as no motion and ends after two outputs at the start pose. The
	// same shift with 1° is carried out in full, as is a pure 0.005 rad turn.
	const Eigen::Isometry3d tiny = moved(startPose, Eigen::Vector3d(0.005, 0, 0), 0.05 * degree);
	const Eigen::Isometry3d tinyShiftTurned = moved(startPose, Eigen::Vector3d(0.005, 0, 0), 1 * degree);
	const Eigen::Isometry3d smallTurn = moved(startPose, Eigen::Vector3d::Zero(), 0.005);
	const std::vector<Case> cases = {
		{"0.005 mm and 0.05 degree is no motion", tiny, startPose, 2},
		{"0.005 mm with 1 degree keeps its translation", tinyShiftTurned, tinyShiftTurned, 0},
		{"a turn of 0.005 rad is carried out", smallTurn, smallTurn, 0},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.label);
		Generator generator(line(c.target));
		const auto outputs = Testing::runPoseMotion(generator, start, 5.0);
		ASSERT_TRUE(outputs.back().finished);
		if (c.steps > 0)
		{
			EXPECT_EQ(outputs.size(), c.steps);
		}
		EXPECT_TRUE(Testing::posesNear(c.end, outputs.back().value, 1e-9, 1e-12));
	}
}

TEST(CartesianInterpolationMotionGenerator, AStopBrakesAlongTheLineToAStandstill)
{
	const auto instance = pandaArmInstance();
	const RobotState start = Testing::stateAt(instance, pandaReady());
	const Eigen::Isometry3d startPose = effectorAt(instance, pandaReady());
	// √(200² + 100²) ≈ 223.6 mm at 100 mm/s and 100 mm/s² plans 223.6/100 + 1 ≈ 3.24 s. The stop
	// at step 1200 comes in the cruise, and braking takes 1 s, so the run ends near 2.2 s, under
	// the planned duration.
	const Eigen::Isometry3d target = moved(startPose, Eigen::Vector3d(0, 200, -100), 0.3, Eigen::Vector3d(1, 1, 0));
	const double acceleration = 100.0;
	Generator generator(line(target, acceleration));
	const int stopAt = 1200;
	const auto outputs = Testing::runPoseMotion(generator, start, 10.0, [&](int step) {
		if (step == stopAt)
		{
			EXPECT_TRUE(generator.requestStop());
		}
	});
	ASSERT_TRUE(outputs.back().finished);
	EXPECT_LT(outputs.size(), static_cast<size_t>(generator.duration() * 1000));
	double peakAcceleration = 0.0;
	for (size_t i = 2; i < outputs.size(); ++i)
	{
		const Eigen::Vector3d second =
			outputs[i].value.translation() - 2 * outputs[i - 1].value.translation() + outputs[i - 2].value.translation();
		// The second difference over the squared cycle time approximates the translational
		// acceleration at each step.
		peakAcceleration = std::max(peakAcceleration, second.norm() / (JointRun::cycleTime * JointRun::cycleTime));
		EXPECT_LT(distanceToLine(outputs[i].value.translation(), startPose.translation(), target.translation()), 1e-9);
	}
	EXPECT_LE(peakAcceleration, acceleration * (1 + 1e-6));
	const size_t n = outputs.size();
	const double finalSpeed =
		(outputs[n - 1].value.translation() - outputs[n - 2].value.translation()).norm() / JointRun::cycleTime;
	// The last step's speed may be at most one cycle's worth of braking, with 1 % slack.
	EXPECT_LE(finalSpeed, acceleration * JointRun::cycleTime * 1.01);
}

TEST(CartesianInterpolationMotionGenerator, RefusesLimitsThatAreNotPositive)
{
	const auto instance = pandaArmInstance();
	Log::ScopedCapture capture(Log::Debug);
	auto parameters = line(effectorAt(instance, pandaReady()));
	// One zero limit is enough for init to refuse, and the log lists all four limits.
	parameters->translationalAcceleration = 0.0;
	Generator generator(std::move(parameters));
	EXPECT_FALSE(generator.init(Testing::stateAt(instance, pandaReady())));
	EXPECT_TRUE(capture->contains(Log::Error, "MotionGenerator",
		"Cartesian motion refused: every rate limit must be positive, got velocities 100.000000 mm/s, 1.000000 rad/s and "
		"accelerations "
		"0.000000 mm/s², 1.000000 rad/s²"));
}

TEST(CartesianInterpolationJointMotionGenerator, FollowsAStraightLineOnThePandaAndEndsOnTarget)
{
	const auto instance = pandaArmInstance();
	const Eigen::Isometry3d startPose = effectorAt(instance, pandaReady());
	struct Case
	{
		const char* label;
		Eigen::Isometry3d target;
	};
	const std::vector<Case> cases = {
		{"forward and down", moved(startPose, Eigen::Vector3d(150, 50, -120))},
		{"sideways while turning", moved(startPose, Eigen::Vector3d(0, -200, 0), 20 * degree, Eigen::Vector3d(0, 1, 1))},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.label);
		// 200 mm/s translation and 1 rad/s rotation; the test checks set-points through forward
		// kinematics.
		CartesianInterpolationJointMotionGenerator generator(line(c.target, 200.0, 1.0));
		const JointRun run = Testing::runJointMotion(generator, instance, pandaReady(), 10.0);
		ASSERT_TRUE(run.finished);
		EXPECT_FALSE(run.error);
		// The finishing iteration must fall within one cycle of the planned duration.
		EXPECT_NEAR(run.lastIteration * JointRun::cycleTime, generator.duration(), JointRun::cycleTime);
		double deviation = 0.0;
		for (const auto& q : run.setpoints)
			deviation = std::max(deviation,
				distanceToLine(effectorAt(instance, q).translation(), startPose.translation(), c.target.translation()));
		// The effector may stray at most 0.1 mm from the line, and must end within 0.01 mm and
		// 0.01° of the target.
		EXPECT_LT(deviation, 0.1);
		const Eigen::Isometry3d reached = effectorAt(instance, run.setpoints.back());
		EXPECT_TRUE(Testing::posesNear(c.target, reached, 0.01, 0.01 * degree));
		// Records the measured deviation and end error in the test report as well as checking
		// them.
		RecordProperty(std::string(c.label) + ": deviation from the line (mm)", std::to_string(deviation));
		RecordProperty(std::string(c.label) + ": final position error (mm)",
			std::to_string((reached.translation() - c.target.translation()).norm()));
	}
}

TEST(CartesianInterpolationJointMotionGenerator, AnUnreachableTargetEndsTheMotionWhereTheRobotIs)
{
	const auto instance = pandaArmInstance();
	const Eigen::Isometry3d startPose = effectorAt(instance, pandaReady());
	// 1500 mm along x puts the target out of reach, so IK fails partway along the line.
	CartesianInterpolationJointMotionGenerator generator(line(moved(startPose, Eigen::Vector3d(1500, 0, 0)), 500.0, 1.0));
	Log::ScopedCapture capture(Log::Debug);
	const JointRun run = Testing::runJointMotion(generator, instance, pandaReady(), 10.0);
	ASSERT_TRUE(run.finished);
	EXPECT_TRUE(run.error);
	EXPECT_TRUE(capture->contains(Log::Error, "", "Inverse kinematics failed, aborting motion"));
	ASSERT_GE(run.setpoints.size(), 2u);
	// The failing step repeats the previous set-point: the robot holds.
	EXPECT_EQ(run.setpoints.back(), run.setpoints[run.setpoints.size() - 2]);
	EXPECT_LT(distanceToLine(effectorAt(instance, run.setpoints.back()).translation(), startPose.translation(),
				  startPose.translation() + Eigen::Vector3d(1500, 0, 0)),
		0.1);
}

TEST(CartesianInterpolationJointMotionGenerator, AStopReachesTheInnerMotionAndEndsAtRest)
{
	const auto instance = pandaArmInstance();
	const Eigen::Isometry3d startPose = effectorAt(instance, pandaReady());
	CartesianInterpolationJointMotionGenerator generator(line(moved(startPose, Eigen::Vector3d(0, 250, 0)), 100.0, 1.0));
	const int stopAt = 1500;
	// The stop at step 1500 comes after 1 s of acceleration and 0.5 s of cruise at 100 mm/s.
	const JointRun run = Testing::runJointMotion(generator, instance, pandaReady(), 10.0, [&](int step) {
		if (step == stopAt)
			generator.requestStop();
	});
	ASSERT_TRUE(run.finished);
	EXPECT_FALSE(run.error);
	// Braking from 100 mm/s at 100 mm/s² takes a second.
	EXPECT_NEAR((run.lastIteration - stopAt) * JointRun::cycleTime, 1.0, 2 * JointRun::cycleTime);
	const Eigen::Vector3d reached = effectorAt(instance, run.setpoints.back()).translation() - startPose.translation();
	EXPECT_NEAR(reached.y(), 150.0, 0.1);  // 50 mm accelerating, 50 mm cruising, 50 mm braking
}

}  // namespace
}  // namespace Robotics
}  // namespace Kestrova
