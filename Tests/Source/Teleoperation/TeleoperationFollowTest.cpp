/*
 * Runs TeleroboticsAlgorithm between a master tracking stream and a simulated Panda and checks the
 * follower's flange. Each master is either a ManualMaster whose samples the test publishes or a
 * second Panda seen through RobotTrackingStream. Every test follows the same order: register path
 * handlers, start the placed Panda, compute the algorithm, and wait until the slave has an active
 * motion generator. Only then does it set enabled. The checks expect the slave to move by the
 * master's displacement since enabling and to keep its orientation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "Source/Control/Streaming/RuckigMotionGenerators.h"
#include "Source/Franka/FakeFrankaControlStreams.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/Teleoperation/TeleroboticsAlgorithm.h"
#include "Source/Tracking/RobotTrackingStream.h"
#include "Tests/Source/RobotModel/ModelFixtures.h"
#include "Tests/Source/Runtime/RuntimeFixtures.h"
#include "Tests/Source/Teleoperation/TeleoperationFixtures.h"

namespace Kestrova {
namespace Robotics {
namespace {

using Generator = RuckigCartesianStreamingMotionGenerator;

// The flange in the robot's base frame, so the world placement of the base drops out of the
// comparisons.
Eigen::Isometry3d baseFlange(FakeFrankaControlStream& robot)
{
	return *robot.robotInstance()->forwardKinematics(robot.jointPositions())->base_T_flange;
}

/// A started simulated Panda, its base placed by the pose.
void startPanda(FakeFrankaControlStream& panda, const Eigen::Isometry3d& placement)
{
	// robotInstance is used only after init. The placement is set before open and start.
	ASSERT_TRUE(panda.init());
	panda.robotInstance()->set_world_T_base(placement);
	ASSERT_TRUE(panda.open());
	ASSERT_TRUE(panda.start());
}

TEST(TeleoperationFollow, AManualMasterSteersTheSlaveThroughItsStreamingGenerator)
{
	Testing::registerPathHandlersOnce();
	FakeFrankaControlStream slave;
	startPanda(slave, Testing::skewPose(0.5, Eigen::Vector3d(200, 0, 0)));
	Testing::ManualMaster master;
	TeleroboticsAlgorithm teleoperation(&master, &slave);
	teleoperation.compute();
	ASSERT_EQ(teleoperation.status(), Algorithm::Success);
	// The algorithm starts the slave's generator asynchronously; the test waits up to
	// followTimeout (10 s) for it.
	ASSERT_TRUE(Testing::eventually([&] { return slave.activeMotionGenerator() != nullptr; }, Testing::followTimeout));
	teleoperation.enabled.setValue(true);
	const Eigen::Isometry3d start = baseFlange(slave);

	// 0.1 mm along X every 10 ms for one second, as a held key does.
	std::thread masterThread([&] {
		// 101 samples, from 0 to 0.1·100 = 10 along X, so the slave is expected 10 further along
		// X.
		for (int step = 0; step <= 100; ++step)
		{
			master.publish(Testing::translation(0.1 * step, 0, 0));
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
	});
	masterThread.join();
	const Eigen::Vector3d expected = start.translation() + Eigen::Vector3d(10, 0, 0);
	EXPECT_TRUE(
		Testing::eventually([&] { return (baseFlange(slave).translation() - expected).norm() < 0.05; }, Testing::followTimeout))
		<< (baseFlange(slave).translation() - start.translation()).transpose();
	// The master never rotates, so the flange orientation must not change.
	EXPECT_TRUE(baseFlange(slave).linear().isApprox(start.linear(), 1e-4));
	slave.stopMotion();
}

TEST(TeleoperationFollow, AMasterMovedWhileDisabledDoesNotMoveTheSlaveWhenEnabled)
{
	Testing::registerPathHandlersOnce();
	FakeFrankaControlStream slave;
	startPanda(slave, Testing::skewPose(0.3, Eigen::Vector3d(0, -150, 0)));
	Testing::ManualMaster master;
	TeleroboticsAlgorithm teleoperation(&master, &slave);
	teleoperation.compute();
	ASSERT_TRUE(Testing::eventually([&] { return slave.activeMotionGenerator() != nullptr; }, Testing::followTimeout));
	const Eigen::Isometry3d start = baseFlange(slave);

	// Not followed: 60 mm along X and 60 degrees about Z, in steps a tracker makes.
	Eigen::Matrix4d pose = Eigen::Matrix4d::Identity();
	// The last of these 21 samples is 3·20 = 60 along X and 20·π/60 = π/3 (60°) about Z.
	for (int step = 0; step <= 20; ++step)
	{
		pose = Testing::translation(3.0 * step, 0, 0);
		pose.topLeftCorner(3, 3) = Eigen::AngleAxisd(step * M_PI / 60.0, Eigen::Vector3d::UnitZ()).toRotationMatrix();
		master.publish(pose);
	}
	// The slave is enabled only after those moves, so the held samples below must not move it.
	teleoperation.enabled.setValue(true);
	// The master holds still for a while, sampled as a tracker would.
	double largestShift = 0.0, largestTurn = 0.0;
	for (int sample = 0; sample < 30; ++sample)
	{
		master.publish(pose);
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
		const Eigen::Isometry3d now = baseFlange(slave);
		largestShift = std::max(largestShift, (now.translation() - start.translation()).norm());
		largestTurn =
			std::max(largestTurn, Eigen::AngleAxisd(Eigen::Matrix3d(start.linear().transpose() * now.linear())).angle());
	}
	EXPECT_LT(largestShift, 0.01) << "mm";
	EXPECT_LT(largestTurn, 1e-5) << "rad";
	ASSERT_TRUE(teleoperation.enabled.value());

	// From here the slave follows the master's motion, and only that.
	Eigen::Matrix4d moved = pose;
	// Only this further 8 along Z is expected at the slave; the earlier 60 and 60° must not
	// appear.
	moved.topRightCorner<3, 1>() += Eigen::Vector3d(0, 0, 8);
	const Eigen::Vector3d expected = start.translation() + Eigen::Vector3d(0, 0, 8);
	EXPECT_TRUE(Testing::eventually(
		[&] {
			// The sample is published again on each poll, as a tracker keeps sending.
			master.publish(moved);
			return (baseFlange(slave).translation() - expected).norm() < 0.05;
		},
		Testing::followTimeout))
		<< (baseFlange(slave).translation() - start.translation()).transpose();
	EXPECT_TRUE(baseFlange(slave).linear().isApprox(start.linear(), 1e-4));
	slave.stopMotion();
}

TEST(TeleoperationFollow, ASecondSimulatedRobotAsMaster)
{
	Testing::registerPathHandlersOnce();
	FakeFrankaControlStream leader;
	FakeFrankaControlStream follower;
	startPanda(leader, Eigen::Isometry3d::Identity());
	startPanda(follower, Testing::skewPose(-0.4, Eigen::Vector3d(0, 500, 0)));
	RobotTrackingStream leaderTracking(&leader, "leader");
	ASSERT_TRUE(leaderTracking.open() && leaderTracking.start());

	TeleroboticsAlgorithm teleoperation(&leaderTracking, &follower);
	// Names the instrument of the leader's tracking stream that the algorithm follows.
	teleoperation.instrumentName.setValue("flange");
	teleoperation.compute();
	ASSERT_TRUE(Testing::eventually([&] { return follower.activeMotionGenerator() != nullptr; }, Testing::followTimeout));
	teleoperation.enabled.setValue(true);
	// Gives enabling 50 ms to take effect before the start poses are taken.
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	const Eigen::Isometry3d followerStart = baseFlange(follower);
	const Eigen::Isometry3d leaderStart = baseFlange(leader);

	// The leader walks 20 mm sideways under its own streaming generator.
	ASSERT_TRUE(leader.startMotion(std::make_unique<Generator>(
		std::make_unique<Generator::Parameters>(1.0, 1.0, 5.0, 5.0, 50.0, 0.001), leader.robotInstance())));
	// The leader's running generator is reached through its streaming interface to set goals.
	auto* leaderGoal = dynamic_cast<StreamingPoseMotionGenerator*>(leader.activeMotionGenerator());
	ASSERT_NE(leaderGoal, nullptr);
	Eigen::Isometry3d goal = leaderStart;
	goal.translation() += Eigen::Vector3d(0, 20, 0);
	// The goal is resent until the leader is within 1e-2 and 1e-4 of it.
	ASSERT_TRUE(Testing::eventually(
		[&] {
			leaderGoal->updateGoal(goal);
			return Testing::posesNear(goal, baseFlange(leader), 1e-2, 1e-4);
		},
		Testing::followTimeout));

	// The leader's measured displacement is used instead of the nominal 20, because it stops only
	// within tolerance.
	const Eigen::Vector3d leaderMoved = baseFlange(leader).translation() - leaderStart.translation();
	EXPECT_TRUE(Testing::eventually(
		[&] { return (baseFlange(follower).translation() - followerStart.translation() - leaderMoved).norm() < 0.1; },
		Testing::followTimeout))
		<< (baseFlange(follower).translation() - followerStart.translation()).transpose();
	// The leader keeps its orientation up to its own goal tolerance; so does the follower.
	const Eigen::AngleAxisd turned(Eigen::Matrix3d(followerStart.linear().transpose() * baseFlange(follower).linear()));
	EXPECT_LT(turned.angle(), 0.01);
	// Both motions are stopped, then the leader's tracking stream.
	leader.stopMotion();
	follower.stopMotion();
	leaderTracking.stop();
}

}  // namespace
}  // namespace Robotics
}  // namespace Kestrova
