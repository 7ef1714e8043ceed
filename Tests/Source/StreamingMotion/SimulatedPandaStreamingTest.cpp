#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "Source/Control/Streaming/RuckigMotionGenerators.h"
#include "Source/Franka/FakeFrankaControlStreams.h"
#include "Source/Runtime/RobotInstance.h"
#include "Tests/Source/RobotModel/ModelFixtures.h"
#include "Tests/Source/Runtime/RuntimeFixtures.h"

namespace Kestrova {
namespace Robotics {
namespace {

using Generator = RuckigCartesianStreamingMotionGenerator;

/// World pose of the chain tip (the flange) at the joint positions q.
Eigen::Isometry3d tipPose(const RobotInstance& instance, const Eigen::VectorXd& q)
{
	return instance.world_T_base() * *instance.forwardKinematics(q)->base_T_flange;
}

TEST(RuckigStreamingMotion, SteersTheSimulatedPandaThroughItsJointStreamingInterface)
{
	Testing::registerPathHandlersOnce();
	FakeFrankaControlStream panda;
	ASSERT_TRUE(panda.init());
	const auto instance = panda.robotInstance();
	const Eigen::VectorXd start = panda.jointPositions();

	// Teleoperation starts the generator first and reaches it through the running motion.
	const MotionResult motion = panda.startMotion(
		std::make_unique<Generator>(std::make_unique<Generator::Parameters>(1.0, 1.0, 5.0, 5.0, 50.0, 0.001), instance));
	ASSERT_TRUE(motion.has_value());
	auto* streaming = dynamic_cast<StreamingPoseMotionGenerator*>(panda.activeMotionGenerator());
	ASSERT_NE(streaming, nullptr);

	// Goals from this thread walk the flange 60 mm sideways and then rest.
	const Eigen::Isometry3d startPose = tipPose(*instance, start);
	Eigen::Isometry3d goal = startPose;
	for (int k = 1; k <= 60; ++k)
	{
		goal.translation() = startPose.translation() + Eigen::Vector3d(0.0, double(k), 0.0);
		ASSERT_TRUE(streaming->updateGoal(goal));
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	// The last goal is sent on until it is reached, as a tracking stream keeps
	// sending its pose (a solution missed under load comes with the next sample).
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
	while (!Testing::posesNear(goal, tipPose(*instance, panda.jointPositions()), 1e-2, 1e-4) &&
		std::chrono::steady_clock::now() < deadline)
	{
		ASSERT_TRUE(streaming->updateGoal(goal));
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	EXPECT_TRUE(Testing::posesNear(goal, tipPose(*instance, panda.jointPositions()), 1e-2, 1e-4));
	// Let the last approach settle, so that the stop starts from rest.
	std::this_thread::sleep_for(std::chrono::milliseconds(300));
	EXPECT_TRUE(panda.isMoving()) << "reaching the goal does not end the motion";

	panda.stopMotion();
	ASSERT_EQ(motion->wait_for(std::chrono::seconds(30)), std::future_status::ready);
	EXPECT_TRUE(motion->get());
	EXPECT_TRUE(Testing::posesNear(goal, tipPose(*instance, panda.jointPositions()), 1e-2, 1e-4));
}

}  // namespace
}  // namespace Robotics
}  // namespace Kestrova
