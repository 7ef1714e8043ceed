/*
 * Exercises RobotSolver::groupIk on the shared Panda trees from SolverFixtures. Each target pose
 * is produced by segmentFk from known joint values, and groupIk must find joints that reach it,
 * changing only the group's entries of the full tree vector and taking the rest from the seed.
 * Results are expected-like values whose error carries a message and a domain, and the tests check
 * both the success and the failure paths.
 */
#include <gtest/gtest.h>

#include "Host/Core/Log.h"
#include "Source/Model/RobotGroup.h"
#include "Source/Model/RobotSolver.h"
#include "Tests/Source/ModelSolvers/SolverFixtures.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;
using namespace Kestrova::Robotics::Testing;

namespace {

// Panda + hand tree vector: seven arm joints (rad), then the two fingers (mm).
Eigen::VectorXd pandaReady(double leftFinger, double rightFinger)
{
	// Nine entries in the tree's active-joint order.
	Eigen::VectorXd q(9);
	q << 0.0, -0.785398163397, 0.0, -2.356194490192, 0.0, 1.570796326795, 0.785398163397, leftFinger, rightFinger;
	return q;
}

// Flags a missing group as a test failure but still returns, giving nullptr, so the caller's own
// assertions decide what follows.
std::shared_ptr<const RobotGroup> groupOf(const RobotTree& tree, const std::string& name)
{
	auto group = tree.group(name);
	EXPECT_TRUE(group) << name;
	return group ? *group : nullptr;
}

}  // namespace

TEST(GroupIkTest, ArmGroupReachesTheTargetAndKeepsTheFingersFromTheSeed)
{
	const RobotTree& tree = pandaHandTree();
	RobotSolver solver(&tree);
	Eigen::VectorXd truth = pandaReady(0.0, 0.0);
	// Moves the arm joints away from the ready pose; truth serves only to derive a target that is
	// surely reachable.
	truth.head<7>() += (Eigen::VectorXd(7) << 0.2, -0.15, 0.1, 0.2, -0.1, 0.15, -0.2).finished();
	const Eigen::Isometry3d target = *solver.segmentFk(*tree.segment("panda_hand_tcp"), truth);
	const Eigen::VectorXd seed = pandaReady(20.0, 35.0);

	auto solution = solver.groupIk(groupOf(tree, "panda_manipulator"), {{"panda_hand_tcp", target}}, seed);
	ASSERT_TRUE(solution) << solution.error().message();
	ASSERT_EQ(solution->size(), 9);
	// The finger entries are not in the manipulator group, so they must equal the seed's 20 and 35
	// exactly.
	EXPECT_EQ((*solution)(7), 20.0);
	EXPECT_EQ((*solution)(8), 35.0);
	const Eigen::Isometry3d reached = *solver.segmentFk(*tree.segment("panda_hand_tcp"), *solution);
	EXPECT_LT(translationError(reached, target), 1e-3);  // mm
	EXPECT_LT(rotationError(reached, target), 1e-5);
}

// The hand group's sub-tree hangs below the flange: targets are given in the root
// frame and finger values come back in millimetres.
TEST(GroupIkTest, PrismaticGroupSolvesInMillimetresBelowAMovedBase)
{
	const RobotTree& tree = pandaHandTree();
	RobotSolver solver(&tree);
	const Eigen::VectorXd truth = pandaReady(30.0, 25.0);
	std::map<std::string, Eigen::Isometry3d> targets;
	for (const std::string finger : {"panda_leftfinger", "panda_rightfinger"})
		targets[finger] = *solver.segmentFk(*tree.segment(finger), truth);
	const Eigen::VectorXd seed = pandaReady(10.0, 10.0);

	auto solution = solver.groupIk(groupOf(tree, "hand"), targets, seed);
	ASSERT_TRUE(solution) << solution.error().message();
	EXPECT_NEAR((*solution)(7), 30.0, 1e-3);
	EXPECT_NEAR((*solution)(8), 25.0, 1e-3);
	// The arm entries lie outside the hand group and are copied from the seed unchanged.
	EXPECT_EQ(solution->head<7>(), seed.head<7>());
}

TEST(GroupIkTest, WithoutSeedOtherJointsHoldTheirLowerLimits)
{
	const RobotTree& tree = pandaHandTree();
	RobotSolver solver(&tree);
	// With no targets and no seed, the entries outside the group start from each joint's lower
	// limit, which the loop checks for the seven arm joints.
	auto solution = solver.groupIk(groupOf(tree, "hand"), {}, std::nullopt);
	ASSERT_TRUE(solution) << solution.error().message();
	const auto joints = tree.segments().joints(true);
	ASSERT_EQ(solution->size(), static_cast<Eigen::Index>(joints.size()));
	for (size_t i = 0; i < 7; ++i)
		EXPECT_EQ((*solution)(static_cast<Eigen::Index>(i)), joints[i]->limits().first) << joints[i]->name();
}

// The group's joints are tree-vector entries 0 and 2; entry 1 belongs to a side branch.
TEST(GroupIkTest, GroupJointsApartInTheTreeVectorAreSolvedInPlace)
{
	const RobotTree& tree = branchedTree();
	RobotSolver solver(&tree);
	ASSERT_EQ(tree.segments().joints(true)[1]->name(), "j2_side");
	const Eigen::Vector3d truth(0.3, 0.7, -0.4);
	const Eigen::Isometry3d target = *solver.segmentFk(*tree.segment("tip"), truth);

	// The seed's entry 1 belongs to j2_side, outside the group, so the answer must keep its 0.7
	// exactly while entries 0 and 2 converge to the truth.
	auto solution = solver.groupIk(groupOf(tree, "split"), {{"tip", target}}, Eigen::VectorXd(Eigen::Vector3d(0.0, 0.7, 0.0)));
	ASSERT_TRUE(solution) << solution.error().message();
	EXPECT_NEAR((*solution)(0), 0.3, 1e-4);
	EXPECT_EQ((*solution)(1), 0.7);
	EXPECT_NEAR((*solution)(2), -0.4, 1e-4);
}

TEST(GroupIkTest, TargetOnASegmentThatIsNoEndpointIsAKdlError)
{
	Log::ScopedCapture capture(Log::Debug);
	const RobotTree& tree = pandaHandTree();
	RobotSolver solver(&tree);
	// panda_hand is not an endpoint of the hand group, so KDL refuses the target; the error has
	// domain KDL and is also logged.
	auto solution = solver.groupIk(groupOf(tree, "hand"), {{"panda_hand", Eigen::Isometry3d::Identity()}}, pandaReady(0.0, 0.0));
	ASSERT_FALSE(solution);
	EXPECT_EQ(solution.error().domain(), "KDL");
	EXPECT_FALSE(capture->texts(Log::Error, "RobotSolverKDL::groupIk").empty());
}

TEST(GroupIkTest, GroupWithoutActiveJointsIsRefused)
{
	const RobotTree& tree = branchedTree();
	RobotSolver solver(&tree);
	const auto tipOnly = groupOf(tree, "tip_only");
	ASSERT_TRUE(tipOnly);
	auto solution = solver.groupIk(tipOnly, {}, std::nullopt);
	ASSERT_FALSE(solution);
	EXPECT_NE(solution.error().message().find("has no active joints"), std::string::npos);
}
