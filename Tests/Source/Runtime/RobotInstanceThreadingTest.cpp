#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Host/Config/Properties.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/Runtime/RobotState.h"
#include "Tests/Source/Runtime/RuntimeFixtures.h"

namespace Kestrova {
namespace Robotics {
namespace {

using Testing::skewPose;

Eigen::VectorXd pandaHandPose()
{
	Eigen::VectorXd q(9);
	q << 0.1, -0.5, 0.2, -2.0, 0.1, 1.6, 0.7, 0.02, 0.02;
	return q;
}

JointState jointsAt(const Eigen::VectorXd& positions)
{
	JointState state;
	state.position.measured = positions;
	return state;
}

/// Runs the writer until every reader has finished.
template <typename Writer, typename Reader>
void writeWhileReading(Writer writer, Reader reader, int readers)
{
	std::atomic<bool> stop{false};
	std::thread writing([&] {
		int step = 0;
		while (!stop.load())
			writer(step++);
	});
	std::vector<std::thread> reading;
	for (int i = 0; i < readers; ++i)
		reading.emplace_back([&, i] { reader(i); });
	for (auto& thread : reading)
		thread.join();
	stop.store(true);
	writing.join();
}

// Readers on several threads query one fresh state while its instance's override
// keeps changing: all must see the one result computed first.
TEST(RobotInstanceThreadingTest, ConcurrentFirstQueriesOfAStateComputeItsCacheOnce)
{
	const auto instance = std::make_shared<RobotInstance>(Testing::pandaHandModel());
	for (int round = 0; round < 20; ++round)
	{
		const auto state = std::make_shared<const RobotState>(instance, jointsAt(pandaHandPose()));
		std::vector<std::optional<Eigen::Isometry3d>> results(4);
		writeWhileReading(
			[&](int step) {
				instance->set_flange_T_effector_override(skewPose(0.01 * step, {0, 0, 10}));
			},
			[&](int i) { results[static_cast<size_t>(i)] = state->cartesianState()->base_T_effector; }, 4);
		for (const auto& result : results)
			ASSERT_TRUE(result->isApprox(*results.front(), 0.0)) << "round " << round;
	}
}

// The GUI thread reconfigures the instance while motion threads and the solver
// worker use it: every read sees a whole value (checked under ThreadSanitizer).
TEST(RobotInstanceThreadingTest, ReconfiguringWhileKinematicsRunIsSafe)
{
	const auto instance = std::make_shared<RobotInstance>(Testing::pandaHandModel());
	const Eigen::VectorXd q = pandaHandPose();
	const auto tip = instance->forwardKinematics(q)->base_T_namedLink("panda_hand_tcp");
	std::atomic<int> asyncAnswers{0};

	writeWhileReading(
		[&](int step) {
			instance->set_world_T_base(skewPose(0.001 * step, {double(step % 7), 0, 0}));
			instance->set_flange_T_effector_override(skewPose(0.002 * step, {0, 0, 100}));
			instance->setActiveGroup(step % 2 ? "panda_arm" : "panda_manipulator", nullptr);
			Properties block("Instance");
			block.addSubProperties("AttachedObjects")->addSubProperties("AttachedObject0");
			instance->configure(&block);
		},
		[&](int i) {
			for (int n = 0; n < 30; ++n)
			{
				const RobotState state(instance, jointsAt(q));
				EXPECT_TRUE(state.world_T_refFrame(ReferenceFrame::Effector).has_value());
				EXPECT_LE(instance->forwardKinematics(q)->attachedObjectPoses.size(), 1u);
				if (i == 0)
					instance->inverseKinematics(instance->world_T_base() * *tip, q);
				else
					instance->forwardKinematicsAsync([&](const std::optional<RobotArmCartesianState>&) { ++asyncAnswers; }, q);
			}
		},
		3);
	// The worker answers every queued request.
	const int expected = 2 * 30;
	while (asyncAnswers.load() < expected)
		std::this_thread::yield();
	EXPECT_EQ(asyncAnswers.load(), expected);
}

}  // namespace
}  // namespace Robotics
}  // namespace Kestrova
