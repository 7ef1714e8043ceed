/*
 * Tests timed-pose trajectories. LinearCartesianTrajectory keeps one pose per time in time order
 * and answers index, bracket and bounds queries. It interpolates translation linearly, keeps the
 * earlier orientation, samples evenly, and with a robot instance produces a tracking sequence that
 * carries inverse-kinematics joint solutions. RobotTrajectorySet accepts only trajectories whose
 * periods do not overlap, orders them by time, and hands each time query or added pose to the
 * trajectory whose period contains it.
 */
#include <vector>

#include <gtest/gtest.h>

#include "Host/Data/TrackingSequence.h"
#include "Source/Common/JointTrajectoryDataComponent.h"
#include "Source/Control/MotionGenerators/LinearCartesianTrajectory.h"
#include "Source/Control/MotionGenerators/RobotTrajectorySet.h"
#include "Source/Runtime/RobotInstance.h"
#include "Tests/Source/RobotModel/ModelFixtures.h"
#include "Tests/Source/Runtime/RuntimeFixtures.h"

namespace Kestrova {
namespace Robotics {
namespace {

/// A pose at (10·time, 0, 0) mm, turned by time/10 rad about z.
std::unique_ptr<RobotCartesianPose> poseAt(double time)
{
	// At time 2, for example, the pose sits at (20, 0, 0) mm, turned 0.2 rad about z.
	Eigen::Affine3d pose(Eigen::AngleAxisd(time / 10.0, Eigen::Vector3d::UnitZ()));
	pose.translation() = Eigen::Vector3d(10.0 * time, 0.0, 0.0);
	return std::make_unique<RobotCartesianPose>(time, pose);
}

std::unique_ptr<LinearCartesianTrajectory> trajectoryAt(
	const std::vector<double>& times, std::shared_ptr<const RobotInstance> instance = nullptr)
{
	auto trajectory = std::make_unique<LinearCartesianTrajectory>(std::move(instance));
	for (double time : times)
		EXPECT_TRUE(trajectory->add(poseAt(time)));
	return trajectory;
}

std::vector<double> times(const RobotPoseSet& poses)
{
	std::vector<double> result;
	for (const auto& pose : poses)
		result.push_back(pose->time);
	return result;
}

TEST(RobotTrajectory, KeepsOnePosePerTimeInTimeOrder)
{
	// The poses go in out of order; later checks show them stored sorted by time.
	const auto trajectory = trajectoryAt({2, 0, 3, 1});
	// A second pose at an existing time is refused rather than replacing the first.
	EXPECT_FALSE(trajectory->add(poseAt(1)));
	EXPECT_FALSE(trajectory->add(nullptr));
	EXPECT_FALSE(trajectory->add(std::make_unique<RobotPose>(5.0)));  // not a Cartesian pose
	ASSERT_EQ(trajectory->size(), 4);
	for (int i = 0; i < 4; ++i)
		EXPECT_EQ(trajectory->at(i)->time, i);
	EXPECT_EQ(trajectory->at(-1), nullptr);
	EXPECT_EQ(trajectory->at(4), nullptr);

	EXPECT_FALSE(trajectory->remove(-1));
	EXPECT_FALSE(trajectory->remove(4));
	// Removing index 1 drops the pose at time 1, and later poses shift down one index.
	EXPECT_TRUE(trajectory->remove(1));
	EXPECT_EQ(trajectory->size(), 3);
	EXPECT_EQ(trajectory->at(1)->time, 2);
	EXPECT_EQ(trajectory->period(), std::make_pair(0.0, 3.0));
}

TEST(RobotTrajectory, BoundsAndBrackets)
{
	const auto empty = trajectoryAt({});
	// An empty trajectory bounds nothing, and its bounds and period are empty optionals.
	EXPECT_EQ(empty->bounded(0.0), -1);
	EXPECT_FALSE(empty->bounds());
	EXPECT_FALSE(empty->period());

	const auto trajectory = trajectoryAt({0, 1, 2, 3});
	struct Case
	{
		double time;
		int bounded;
		double lower;  // times of the bracketing poses; -1 when there is none
		double upper;
	};
	// bounded gives -1 before the first pose, 0 within the period (both ends included) and 1 after
	// it. closest returns the same pose twice for an exact hit on an inner pose (2.0), but pairs
	// the last pose with the one before it (3.0).
	const std::vector<Case> cases = {
		{-0.5, -1, -1, -1},
		{0.0, 0, 0, 1},
		{1.5, 0, 1, 2},
		{2.0, 0, 2, 2},
		{3.0, 0, 2, 3},
		{3.5, 1, -1, -1},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.time);
		EXPECT_EQ(trajectory->bounded(c.time), c.bounded);
		const auto bracket = trajectory->closest(c.time);
		ASSERT_EQ(bracket.has_value(), c.lower >= 0);
		if (bracket)
		{
			EXPECT_EQ(bracket->first->time, c.lower);
			EXPECT_EQ(bracket->second->time, c.upper);
		}
	}
}

TEST(LinearCartesianTrajectory, InterpolatesTheTranslationAndKeepsTheEarlierOrientation)
{
	const auto trajectory = trajectoryAt({2, 4});
	// Halfway between times 2 and 4, the translation is 30 mm, the mean of 20 and 40.
	const auto middle = trajectory->interpolate(3.0);
	ASSERT_TRUE(middle);
	const auto& pose = static_cast<const RobotCartesianPose&>(*middle);
	EXPECT_EQ(pose.time, 3.0);
	EXPECT_TRUE(pose.pose.translation().isApprox(Eigen::Vector3d(30, 0, 0)));
	EXPECT_TRUE(pose.pose.linear().isApprox(poseAt(2)->pose.linear()));
	// A time after the last pose cannot be interpolated.
	EXPECT_FALSE(trajectory->interpolate(4.5));
}

TEST(LinearCartesianTrajectory, GeneratesEvenlySpacedSamples)
{
	const auto trajectory = trajectoryAt({0, 2});
	// Three samples over [0, 2] are one time unit apart and include both ends. A single sample is
	// the start. Zero samples, or an empty trajectory, give nothing.
	EXPECT_EQ(times(trajectory->generate(3)), (std::vector<double>{0, 1, 2}));
	EXPECT_EQ(times(trajectory->generate(1)), (std::vector<double>{0}));
	EXPECT_TRUE(trajectory->generate(0).empty());
	EXPECT_TRUE(trajectoryAt({})->generate(3).empty());
}

TEST(LinearCartesianTrajectory, TrackingSequenceCarriesTheJointSolutions)
{
	auto instance = std::make_shared<RobotInstance>(Testing::pandaArmModel());
	// Attempts instead of the time budget: the same effort however busy the machine is.
	instance->setInverseKinematicsAttemptBudget(500);
	const Eigen::VectorXd ready = Testing::groupStateVector(*instance->model(), "ready");
	const Eigen::Affine3d start(instance->forwardKinematics(ready)->base_T_effector->matrix());
	Eigen::Affine3d end = start;
	end.translation() += Eigen::Vector3d(100, 0, -50);

	LinearCartesianTrajectory trajectory(instance);
	ASSERT_TRUE(trajectory.add(std::make_unique<RobotCartesianPose>(0.0, start)));
	ASSERT_TRUE(trajectory.add(std::make_unique<RobotCartesianPose>(100.0, end)));
	const auto sequence = trajectory.generateTrackingSequence(5);
	ASSERT_TRUE(sequence);
	// Five samples over [0, 100] fall 25 apart, ends included.
	EXPECT_EQ(sequence->timestamps(), (std::vector<double>{0, 25, 50, 75, 100}));
	const auto* joints = sequence->components().get<JointTrajectoryDataComponent>();
	ASSERT_TRUE(joints);
	EXPECT_EQ(joints->robotInstance(), instance.get());
	ASSERT_EQ(joints->jointPositions().size(), 5u);
	for (int i = 0; i < 5; ++i)
	{
		// Forward kinematics of each stored joint solution must reach the pose sampled at that
		// time.
		const auto reached = instance->forwardKinematics(joints->jointPositions()[static_cast<size_t>(i)])->base_T_effector;
		EXPECT_TRUE(Testing::posesNear(Eigen::Isometry3d(sequence->rawMatrix(i)), *reached, 0.05, 1e-3)) << "sample " << i;
	}

	// A pose 5 m away along x is far past the arm's reach, and the tracking sequence is refused as
	// a whole.
	ASSERT_TRUE(trajectory.add(std::make_unique<RobotCartesianPose>(200.0, Eigen::Affine3d(Eigen::Translation3d(5000, 0, 0)))));
	EXPECT_FALSE(trajectory.generateTrackingSequence(3));
}

TEST(RobotTrajectorySet, HandsTimesToTheTrajectoryThatHoldsThem)
{
	RobotTrajectorySet set;
	// Unlike a trajectory, an empty set reports a (0, 0) period instead of an empty optional.
	EXPECT_EQ(set.period(), std::make_pair(0.0, 0.0));
	EXPECT_TRUE(set.aggregate(trajectoryAt({2, 5})));
	EXPECT_TRUE(set.aggregate(trajectoryAt({0, 1})));
	// Times 2 to 3 overlap the held period 2 to 5, so this trajectory is refused. An empty
	// trajectory is refused too.
	EXPECT_FALSE(set.aggregate(trajectoryAt({2, 3})));
	EXPECT_FALSE(set.aggregate(trajectoryAt({})));
	EXPECT_EQ(set.period(), std::make_pair(0.0, 5.0));
	// Index 0 holds the earlier-timed trajectory, although it was added second.
	EXPECT_EQ(set.get(0)->period(), std::make_pair(0.0, 1.0));
	EXPECT_EQ(set.retrieve(1)->period(), std::make_pair(2.0, 5.0));
	EXPECT_EQ(set.get(2), nullptr);
	EXPECT_EQ(set.get(-1), nullptr);

	EXPECT_EQ(set.get(3.0, true), set.get(1));
	// The time falls in the gap between 1 and 2, which no trajectory holds.
	EXPECT_EQ(set.get(1.5, true), nullptr);  // between the two trajectories
	const auto pose = set.interpolate(3.5);
	ASSERT_TRUE(pose);
	// The [2, 5] trajectory answers 3.5 and places the pose at 35 mm.
	EXPECT_TRUE(static_cast<const RobotCartesianPose&>(*pose).pose.translation().isApprox(Eigen::Vector3d(35, 0, 0)));
	EXPECT_FALSE(set.interpolate(1.5));

	// The pose at time 4 joins the trajectory whose period contains it. A pose in the gap has no
	// trajectory to join and is refused.
	EXPECT_TRUE(set.add(poseAt(4)));
	EXPECT_EQ(set.get(1)->size(), 3);
	EXPECT_FALSE(set.add(poseAt(1.5)));
	EXPECT_FALSE(set.add(nullptr));
}

}  // namespace
}  // namespace Robotics
}  // namespace Kestrova
