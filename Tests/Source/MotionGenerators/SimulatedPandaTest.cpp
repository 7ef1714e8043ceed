/*
 * Drives a simulated Panda through its real motion interface. startMotion takes a generator and
 * returns a result that the test waits on with a timeout. One test chains a joint move to "ready",
 * a straight Cartesian line, and a longer line that is stopped partway, and checks the joints or
 * effector pose after each one. Another subclasses the hold generator to show that the robot calls
 * an overridden step. Both tests rely on the simulated robot running in real time, which is why
 * they wait for results and states instead of stepping the generators themselves.
 */
#include <atomic>
#include <chrono>
#include <future>

#include <gtest/gtest.h>

#include "Source/Control/MotionGenerators/CartesianInterpolationMotionGenerator.h"
#include "Source/Control/MotionGenerators/HoldJointPositionMotionGenerator.h"
#include "Source/Control/MotionGenerators/JointPositionMotionGenerator.h"
#include "Source/Runtime/RobotInstance.h"
#include "Tests/Source/RobotModel/ModelFixtures.h"
#include "Tests/Source/Runtime/RuntimeFixtures.h"
#include "Tests/Source/Simulation/SimulationFixtures.h"

namespace Kestrova {
namespace Robotics {
namespace {

/// The motion's outcome, waiting generously: the simulated robot runs in real time.
bool outcome(const MotionResult& result)
{
	// An empty result, or a future that is not ready within 30 s, counts as failure; otherwise the
	// motion's own boolean decides.
	if (!result || result->wait_for(std::chrono::seconds(30)) != std::future_status::ready)
		return false;
	return result->get();
}

Eigen::Isometry3d effectorOf(const RobotInstance& instance, const Eigen::VectorXd& q)
{
	// Places the base-frame effector pose from forward kinematics in the world frame by composing
	// it with the instance's world-to-base transform.
	return instance.world_T_base() * instance.forwardKinematics(q)->base_T_effector.value();
}

TEST(MotionGeneratorsOnTheSimulatedPanda, JointMotionThenLineThenAStoppedLine)
{
	auto robot = Testing::createSimulatedPanda(true);
	ASSERT_TRUE(robot);
	const auto instance = robot->robotInstance();
	const Eigen::VectorXd ready = Testing::groupStateVector(*instance->model(), "ready");

	auto toReady = std::make_unique<JointPositionMotionGenerator::Parameters>();
	toReady->targetJointPositions = ready;
	toReady->translationalVelocity = 100.0;
	toReady->rotationalVelocity = 1.5;
	toReady->translationalAcceleration = 100.0;
	toReady->rotationalAcceleration = 3.0;
	ASSERT_TRUE(outcome(robot->startMotion(std::make_unique<JointPositionMotionGenerator>(std::move(toReady)))));
	// After the joint move, every joint must be within 1e-6 of "ready".
	EXPECT_LT((robot->jointPositions() - ready).cwiseAbs().maxCoeff(), 1e-6);

	// Motions start from the last published state, which follows the joints within a cycle or two.
	ASSERT_TRUE(
		Testing::eventually([&] { return robot->lastRobotState()->jointState.position.measured == robot->jointPositions(); }));
	const Eigen::Isometry3d start = effectorOf(*instance, robot->jointPositions());
	// The line's target keeps from's orientation and moves only its translation by offset. It is
	// limited to 200 mm/s and 400 mm/s².
	auto line = [](const Eigen::Isometry3d& from, const Eigen::Vector3d& offset) {
		auto parameters = std::make_unique<CartesianInterpolationMotionGenerator::Parameters>();
		parameters->target = from;
		parameters->target.translation() += offset;
		parameters->translationalVelocity = 200.0;
		parameters->rotationalVelocity = 1.0;
		parameters->translationalAcceleration = 400.0;
		parameters->rotationalAcceleration = 1.0;
		return std::make_unique<CartesianInterpolationMotionGenerator>(std::move(parameters));
	};
	ASSERT_TRUE(outcome(robot->startMotion(line(start, Eigen::Vector3d(100, -100, 50)))));
	const Eigen::Isometry3d reached = effectorOf(*instance, robot->jointPositions());
	Eigen::Isometry3d target = start;
	target.translation() += Eigen::Vector3d(100, -100, 50);
	// Both the reached position and the reached orientation are compared with the target.
	EXPECT_TRUE(Testing::posesNear(target, reached, 0.05, 1e-3));

	// A long line stopped early comes to rest on the line, short of its target.
	const Eigen::Vector3d from = reached.translation();
	// Along 300 mm the line speeds up for 0.5 s, covering 50 mm, so the full move takes 300/200 +
	// 200/400 = 2 s. The stop arrives once the effector has passed 20 mm.
	auto stopped = robot->startMotion(line(reached, Eigen::Vector3d(0, 300, 0)));
	ASSERT_TRUE(stopped);
	// Stopped on its way, whatever the machine's pace.
	ASSERT_TRUE(
		Testing::eventually([&] { return effectorOf(*instance, robot->jointPositions()).translation().y() > from.y() + 20.0; },
			std::chrono::seconds(30)));
	robot->stopMotion();
	ASSERT_TRUE(outcome(stopped));
	const Eigen::Vector3d rest = effectorOf(*instance, robot->jointPositions()).translation();
	// The effector must come to rest beyond the starting point and at least 10 mm short of the
	// target.
	EXPECT_LT(rest.y() - from.y(), 290.0);
	EXPECT_GT(rest.y(), from.y());
	// x and z staying within 0.05 of the start shows the effector braked along the line instead of
	// leaving it.
	EXPECT_NEAR(rest.x(), from.x(), 0.05);
	EXPECT_NEAR(rest.z(), from.z(), 0.05);
}

/// A hold that counts its steps: derived from a concrete generator, it changes
/// the one step the drivers call.
class CountingHold : public HoldJointPositionMotionGenerator
{
public:
	using HoldJointPositionMotionGenerator::HoldJointPositionMotionGenerator;

	void step(const ControlIterationInfo& info, MotionGeneratorOutput<Eigen::VectorXd>& output) override
	{
		++steps;
		HoldJointPositionMotionGenerator::step(info, output);
	}

	// Atomic because the robot's motion loop writes the count while the test thread reads it.
	std::atomic<int> steps{0};
};

TEST(MotionGeneratorsOnTheSimulatedPanda, TheRobotStepsWhatADerivedGeneratorChanges)
{
	auto robot = Testing::createSimulatedPanda(true);
	ASSERT_TRUE(robot);
	auto parameters = std::make_unique<HoldJointPositionMotionGenerator::Parameters>();
	parameters->duration = 0.02;
	parameters->limited = true;
	auto hold = std::make_unique<CountingHold>(std::move(parameters));
	// The reference is taken before ownership of the generator passes to the robot.
	CountingHold& counted = *hold;
	// Converted to the base joint-generator pointer that startMotion is given here.
	const MotionResult result = robot->startMotion(std::unique_ptr<MotionGenerator<Eigen::VectorXd>>(std::move(hold)));
	ASSERT_TRUE(outcome(result));
	// A 0.02 s hold must be stepped at least twice, which can only happen if the robot calls the
	// overridden step.
	EXPECT_GE(counted.steps.load(), 2);
}

}  // namespace
}  // namespace Robotics
}  // namespace Kestrova
