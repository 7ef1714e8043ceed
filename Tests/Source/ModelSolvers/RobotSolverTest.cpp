/*
 * Tests RobotSolver against the embedded Panda and UR5e trees and a built slider tree. It covers
 * the refused null tree, forward kinematics at tree, segment and chain level, position and
 * velocity inverse kinematics, Jacobians, gravity and Coriolis terms, and error reporting.
 * Tree-level calls carry translations and prismatic values in millimetres, while chain-level calls
 * use metres, and several tests check both sides of that boundary. Chains come from chainOf, and
 * random joint vectors are drawn inside chainLimits, which converts limits to chain units. The
 * bad-request table expects every failure as an Expected error with a domain and message, with no
 * exception escaping.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>

#include "Host/Core/Log.h"
#include "Source/Model/RobotChain.h"
#include "Source/Model/RobotGroup.h"
#include "Source/Model/RobotSolver.h"
#include "Tests/Source/ModelSolvers/SolverFixtures.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;
using namespace Kestrova::Robotics::Testing;

namespace {

// A missing chain fails the current test with both segment names in the message and yields null
// instead of the optional's contents.
std::shared_ptr<const RobotChain> chainOf(const RobotTree& tree, const std::string& base, const std::string& tip)
{
	auto chain = tree.getChain(base, tip);
	EXPECT_TRUE(chain) << base << " -> " << tip;
	return chain ? *chain : nullptr;
}

/// Chain-level limits: radians, and metres for prismatic joints.
std::vector<std::pair<double, double>> chainLimits(const RobotChain& chain)
{
	// One limit pair per active joint, in the order chain.joints(true) gives, so entry i bounds
	// entry i of a chain joint vector.
	std::vector<std::pair<double, double>> limits;
	for (const auto& joint : chain.joints(true))
	{
		auto limit = joint->limits();
		// Tree limits hold prismatic ranges in millimetres; dividing by 1000 turns an upper limit
		// of 200 into 0.2, matching chain vectors.
		if (joint->type() == RobotJoint::Type::Prismatic)
			limit = {limit.first / 1000.0, limit.second / 1000.0};
		limits.push_back(limit);
	}
	return limits;
}

// Only the translation is scaled, so a metre pose from chainFkPos becomes the millimetre target
// chainIkPos takes with the same rotation.
Eigen::Isometry3d inMillimetres(Eigen::Isometry3d pose)
{
	pose.translation() *= 1000.0;
	return pose;
}

}  // namespace

TEST(RobotSolverTest, RefusesATreeWithoutKdlBackend)
{
	// Passing a null tree must throw runtime_error with exactly this text; reaching FAIL means the
	// constructor accepted it.
	try
	{
		RobotSolver solver(nullptr);
		FAIL() << "constructed without a tree";
	}
	catch (const std::runtime_error& error)
	{
		EXPECT_STREQ(error.what(), "RobotSolver: Unsupported solver");
	}
}

// The Panda's flange at q = 0 lies 88 mm ahead of and 926 mm above its base.
TEST(RobotSolverTest, ForwardKinematicsUnitsTreeInMillimetresChainInMetres)
{
	const RobotTree& tree = pandaArmTree();
	RobotSolver solver(&tree);
	const Eigen::VectorXd zero = Eigen::VectorXd::Zero(7);
	const Eigen::Vector3d flangeMetres(0.088, 0.0, 0.926);

	// segmentFk works in tree units, so the expected translation is 1000 × (0.088, 0, 0.926) =
	// (88, 0, 926) mm, with a tolerance scaled to match.
	auto segmentPose = solver.segmentFk(*tree.segment("panda_link8"), zero);
	ASSERT_TRUE(segmentPose) << segmentPose.error().message();
	EXPECT_LT((segmentPose->translation() - 1000.0 * flangeMetres).norm(), 1e-9);

	const auto chain = chainOf(tree, "panda_link0", "panda_link8");
	// Index -1 asks for the chain tip; the same pose comes back in metres, and its rotation must
	// equal the segment pose's because only translations change units.
	auto tip = solver.chainFkPos(chain, zero, -1);
	ASSERT_TRUE(tip) << tip.error().message();
	EXPECT_LT((tip->translation() - flangeMetres).norm(), 1e-12);
	EXPECT_LT(rotationError(*tip, *segmentPose), 1e-12);

	// The tip's own index gives the same pose as -1, while index 0 is the chain base and so the
	// identity.
	auto tipByIndex = solver.chainFkPos(chain, zero, chain->indexOfSegment("panda_link8"));
	ASSERT_TRUE(tipByIndex);
	EXPECT_TRUE(tipByIndex->isApprox(*tip));
	auto base = solver.chainFkPos(chain, zero, 0);
	ASSERT_TRUE(base);
	EXPECT_TRUE(base->isApprox(Eigen::Isometry3d::Identity()));
}

TEST(RobotSolverTest, TreeForwardKinematicsGivesEverySegment)
{
	const RobotTree& tree = pandaHandTree();
	RobotSolver solver(&tree);
	Eigen::VectorXd q(9);
	// Seven revolute angles in radians, then the two finger joints as millimetre values 20 and 30.
	q << 0.1, -0.5, 0.2, -2.0, 0.3, 1.5, 0.7, 20.0, 30.0;

	auto poses = solver.treeFk(q);
	ASSERT_TRUE(poses) << poses.error().message();
	// treeFk returns one pose per segment keyed by name, and each must equal a separate segmentFk
	// call with the same q.
	ASSERT_EQ(poses->size(), tree.numSegments());
	for (const auto& [name, segment] : tree.segments())
	{
		auto pose = solver.segmentFk(segment, q);
		ASSERT_TRUE(pose) << name;
		EXPECT_TRUE(poses->at(name).isApprox(*pose)) << name;
	}
	// The fingers open symmetrically about the hand: 20 mm and 30 mm from its centre.
	const Eigen::Isometry3d hand = poses->at("panda_hand");
	// Expressing each finger in the hand frame cancels the arm pose; the left finger sits at +20
	// mm along y and the right at -30 mm, matching the two prismatic values.
	EXPECT_NEAR((hand.inverse() * poses->at("panda_leftfinger")).translation().y(), 20.0, 1e-9);
	EXPECT_NEAR((hand.inverse() * poses->at("panda_rightfinger")).translation().y(), -30.0, 1e-9);
}

// Prismatic values: millimetres in tree vectors, metres in chain vectors.
TEST(RobotSolverTest, PrismaticJointUnitsAtEachLevel)
{
	const RobotTree& tree = sliderTree();
	RobotSolver solver(&tree);

	auto tip = solver.segmentFk(*tree.segment("tip"), Eigen::Vector2d(100.0, 0.0));
	ASSERT_TRUE(tip) << tip.error().message();
	// The slide sits 0.1 m up and moves along x, and the fixed tip adds 0.5 m along x: slide 100
	// mm with turn 0 gives x = 100 + 500 = 600 mm, z = 100 mm.
	EXPECT_LT((tip->translation() - Eigen::Vector3d(600.0, 0.0, 100.0)).norm(), 1e-9);

	const auto chain = chainOf(tree, "base", "tip");
	auto chainTip = solver.chainFkPos(chain, Eigen::Vector2d(0.1, 0.0), -1);
	ASSERT_TRUE(chainTip);
	EXPECT_LT((chainTip->translation() - Eigen::Vector3d(0.6, 0.0, 0.1)).norm(), 1e-12);

	// Target in millimetres, solution in metres; a two-joint chain may miss the
	// orientation slightly but must reach the position.
	auto solution = solver.chainIkPos(chain, Eigen::Isometry3d(Eigen::Translation3d(550.0, 0.0, 100.0)), std::nullopt);
	ASSERT_TRUE(solution) << solution.error().message();
	// x = 550 mm needs the slide at 550 - 500 = 50 mm, which is 0.05 in the chain's metres; the
	// turn stays within 0.02 of zero.
	EXPECT_NEAR((*solution)(0), 0.05, 1e-4);
	EXPECT_NEAR((*solution)(1), 0.0, 0.02);
}

// Pairs a tree accessor with the chain's end segments; storing a function pointer defers building
// the static tree until a test instance calls it.
struct ChainCase
{
	const RobotTree& (*tree)();
	std::string base;
	std::string tip;
	/// Names the test instance.
	std::string label;
};

// The tests' names and descriptions hold the chain, never the bytes of the tree function's address.
void PrintTo(const ChainCase& chain, std::ostream* out)
{
	*out << chain.base << " to " << chain.tip;
}

class ChainRoundTrip : public ::testing::TestWithParam<ChainCase>
{};

// Five seeded trials per chain: random joints, FK target, unseeded IK, then the solution must lie
// inside the limits with 1e-9 slack and reproduce the target pose. Redundant arms may reach it
// with other joints, so only poses are compared, not joint values.
TEST_P(ChainRoundTrip, InverseKinematicsReachesForwardKinematicsPoses)
{
	const RobotTree& tree = GetParam().tree();
	RobotSolver solver(&tree);
	// Attempts instead of the 10 ms budget: the same effort however busy the machine is.
	solver.setPositionIkAttemptBudget(500);
	const auto chain = chainOf(tree, GetParam().base, GetParam().tip);
	const auto limits = chainLimits(*chain);

	for (unsigned int trial = 0; trial < 5; ++trial)
	{
		// The trial number is the seed, so each trial draws the same joints on every run.
		const Eigen::VectorXd truth = randomJointsWithinLimits(limits, trial);
		auto target = solver.chainFkPos(chain, truth, -1);
		ASSERT_TRUE(target);
		const auto solution = solver.chainIkPos(chain, inMillimetres(*target), std::nullopt);
		ASSERT_TRUE(solution) << "trial " << trial << ": " << solution.error().message();
		ASSERT_EQ(solution->size(), truth.size());
		for (Eigen::Index i = 0; i < solution->size(); ++i)
		{
			EXPECT_GE((*solution)(i), limits[i].first - 1e-9);
			EXPECT_LE((*solution)(i), limits[i].second + 1e-9);
		}
		auto reached = solver.chainFkPos(chain, *solution, -1);
		ASSERT_TRUE(reached);
		EXPECT_LT(translationError(*reached, *target), 1e-5) << "trial " << trial;
		EXPECT_LT(rotationError(*reached, *target), 1e-4) << "trial " << trial;
	}
}

// The name generator returns the label, so each instance's test name ends in PandaArm,
// PandaWithHand or UR5e.
INSTANTIATE_TEST_SUITE_P(EmbeddedArms, ChainRoundTrip,
	::testing::Values(ChainCase{pandaArmTree, "panda_link0", "panda_link8", "PandaArm"},
		ChainCase{pandaHandTree, "panda_link0", "panda_hand_tcp", "PandaWithHand"},
		ChainCase{ur5eTree, "base_link", "tool0", "UR5e"}),
	[](const ::testing::TestParamInfo<ChainCase>& info) { return info.param.label; });

// Fewer than six joints may miss the orientation by up to 0.01 rad about each axis.
TEST(RobotSolverTest, ShortChainsMayMissTheOrientationSlightly)
{
	const RobotTree& tree = ur5eTree();
	RobotSolver solver(&tree);
	// A five-joint UR5e chain cannot reach every orientation; the target turns a reachable pose
	// 0.005 rad about its own x axis, and IK is seeded with the true joints.
	const auto chain = chainOf(tree, "base_link", "wrist_2_link");
	ASSERT_EQ(chain->joints(true).size(), 5u);
	const Eigen::VectorXd truth = randomJointsWithinLimits(chainLimits(*chain), 7);
	auto reachable = solver.chainFkPos(chain, truth, -1);
	ASSERT_TRUE(reachable);
	const Eigen::Isometry3d target = *reachable * Eigen::AngleAxisd(0.005, Eigen::Vector3d::UnitX());

	auto solution = solver.chainIkPos(chain, inMillimetres(target), truth);
	ASSERT_TRUE(solution) << solution.error().message();
	auto reached = solver.chainFkPos(chain, *solution, -1);
	ASSERT_TRUE(reached);
	EXPECT_LT(translationError(*reached, target), 1e-5);
	// 0.01·√3 is the rotation angle when each of the three axes is off by 0.01 rad, plus slack.
	EXPECT_LT(rotationError(*reached, target), 0.01 * std::sqrt(3.0) + 1e-6);
}

TEST(RobotSolverTest, JacobianMatchesFiniteDifferencesOfForwardKinematics)
{
	const RobotTree& tree = pandaArmTree();
	RobotSolver solver(&tree);
	const auto chain = chainOf(tree, "panda_link0", "panda_link8");
	const Eigen::VectorXd q = randomJointsWithinLimits(chainLimits(*chain), 3);

	auto jacobian = solver.chainJac(chain, q);
	ASSERT_TRUE(jacobian) << jacobian.error().message();
	ASSERT_EQ(jacobian->rows(), 6);
	ASSERT_EQ(jacobian->cols(), 7);

	// Forward differences with a 1e-6 step leave an error of order the step, well inside the 1e-5
	// tolerance.
	const double step = 1e-6;
	const Eigen::Isometry3d pose = *solver.chainFkPos(chain, q, -1);
	for (Eigen::Index column = 0; column < 7; ++column)
	{
		Eigen::VectorXd moved = q;
		moved(column) += step;
		const Eigen::Isometry3d movedPose = *solver.chainFkPos(chain, moved, -1);
		const Eigen::Vector3d linear = (movedPose.translation() - pose.translation()) / step;
		// The relative rotation moved·poseᵀ is in base axes, so axis·angle/step is the angular
		// velocity the Jacobian's lower three rows must match; the upper three rows are the linear
		// velocity.
		const Eigen::AngleAxisd turn(movedPose.linear() * pose.linear().transpose());
		const Eigen::Vector3d angular = turn.axis() * turn.angle() / step;
		EXPECT_LT((jacobian->col(column).head<3>() - linear).norm(), 1e-5) << "column " << column;
		EXPECT_LT((jacobian->col(column).tail<3>() - angular).norm(), 1e-5) << "column " << column;
	}
}

TEST(RobotSolverTest, VelocityInverseKinematicsReproducesTheTwist)
{
	const RobotTree& tree = pandaArmTree();
	RobotSolver solver(&tree);
	const auto chain = chainOf(tree, "panda_link0", "panda_link8");
	const Eigen::VectorXd q = randomJointsWithinLimits(chainLimits(*chain), 5);
	const Jacobian6Xd jacobian = *solver.chainJac(chain, q);
	Eigen::VectorXd velocities(7);
	velocities << 0.1, -0.2, 0.05, 0.3, -0.1, 0.2, 0.4;
	// Building the twist as J·q̇ makes it exactly reachable; on a seven-joint arm chainIkVel may
	// return other velocities, so only J times the answer is compared with the twist.
	const Twist6d twist = jacobian * velocities;

	auto solved = solver.chainIkVel(chain, twist, q);
	ASSERT_TRUE(solved) << solved.error().message();
	EXPECT_LT((jacobian * *solved - twist).norm(), 1e-6);
}

// Joint 1 turns about the vertical, so gravity never loads it while the shoulder
// carries the arm; Coriolis torques vanish at rest and grow with the square of
// the joint velocities.
TEST(RobotSolverTest, GravityAndCoriolisTermsOfTheArm)
{
	const RobotTree& tree = pandaArmTree();
	RobotSolver solver(&tree);
	const auto chain = chainOf(tree, "panda_link0", "panda_link8");
	const Eigen::VectorXd q = randomJointsWithinLimits(chainLimits(*chain), 7);
	const auto gravity = solver.chainGravity(chain, q);
	ASSERT_TRUE(gravity) << gravity.error().message();
	ASSERT_EQ(gravity->size(), 7);
	// Gravity must vanish at joint 1 yet load the rest, so the overall norm exceeds 1.
	EXPECT_NEAR((*gravity)(0), 0.0, 1e-9);
	EXPECT_GT(gravity->norm(), 1.0);

	Eigen::VectorXd velocities(7);
	velocities << 0.4, -0.3, 0.5, 0.2, -0.6, 0.3, 0.8;
	const auto still = solver.chainCoriolis(chain, q, Eigen::VectorXd::Zero(7));
	const auto moving = solver.chainCoriolis(chain, q, velocities);
	const auto faster = solver.chainCoriolis(chain, q, 2.0 * velocities);
	// Reports the first failing result: still, then moving, then faster.
	ASSERT_TRUE(still && moving && faster) << (still ? moving ? faster.error() : moving.error() : still.error()).message();
	EXPECT_LT(still->norm(), 1e-12);
	EXPECT_GT(moving->norm(), 1e-3);
	// Coriolis terms are quadratic in velocity, so doubling the velocities must quadruple the
	// torques.
	EXPECT_TRUE(faster->isApprox(4.0 * *moving, 1e-9));
}

TEST(RobotSolverTest, BadRequestsComeBackAsErrorsWithoutThrowing)
{
	// Capturing from Debug lets the final check find the Error record logged while the chain
	// solvers are set up.
	Log::ScopedCapture capture(Log::Debug);
	const RobotTree& tree = pandaArmTree();
	RobotSolver solver(&tree);
	const auto chain = chainOf(tree, "panda_link0", "panda_link8");
	const Eigen::VectorXd q7 = Eigen::VectorXd::Zero(7);
	const Eigen::VectorXd q6 = Eigen::VectorXd::Zero(6);
	// A chain whose tip belongs to another robot.
	const auto foreign = std::make_shared<const RobotChain>(
		std::vector<std::shared_ptr<const RobotSegment>>{*tree.segment("panda_link0"), *ur5eTree().segment("tool0")});
	// A group whose name the SRDF lacks, built from every segment of the tree.
	const auto unknownGroup = std::make_shared<const RobotGroup>("no_such_group", tree.segments());

	struct Case
	{
		std::string name;
		std::function<Utils::Expected<bool, ErrorFrontEnd>()> call;
		std::string domain;
		std::string messageFragment;
	};
	// Turns any solver result into Expected<bool> so calls with different value types fit one
	// table; a success becomes true and a failure keeps its error.
	auto errorOf = [](const auto& result) -> Utils::Expected<bool, ErrorFrontEnd> {
		if (result)
			return true;
		return Utils::makeUnexpected(result.error());
	};
	// An empty message fragment always matches, because find of an empty string returns 0; those
	// cases check only the domain.
	const std::vector<Case> cases = {
		{"unknown chain", [&] { return errorOf(solver.chainFkPos(foreign, q7, -1)); }, "Simple Error Message",
			"Invalid chain in tree"},
		{"unknown chain IK", [&] { return errorOf(solver.chainIkPos(foreign, Eigen::Isometry3d::Identity(), std::nullopt)); },
			"Simple Error Message", "Invalid chain in tree"},
		{"unknown chain gravity", [&] { return errorOf(solver.chainGravity(foreign, q7)); }, "Simple Error Message",
			"Invalid chain in tree"},
		{"gravity q size", [&] { return errorOf(solver.chainGravity(chain, q6)); }, "KDL", "Input size"},
		{"Coriolis qdot size", [&] { return errorOf(solver.chainCoriolis(chain, q7, q6)); }, "KDL", "Input size"},
		{"IK seed size", [&] { return errorOf(solver.chainIkPos(chain, Eigen::Isometry3d::Identity(), q6)); },
			"Simple Error Message", "The seed has 6 values"},
		{"FK q size", [&] { return errorOf(solver.chainFkPos(chain, q6, -1)); }, "KDL",
			"Input size does not match internal state"},
		{"FK segment index", [&] { return errorOf(solver.chainFkPos(chain, q7, 42)); }, "KDL", ""},
		{"velocity IK q size", [&] { return errorOf(solver.chainIkVel(chain, Twist6d::Zero(), q6)); }, "KDL", "Input size"},
		{"Jacobian q size", [&] { return errorOf(solver.chainJac(chain, q6)); }, "KDL", "Input size"},
		{"tree FK q size", [&] { return errorOf(solver.treeFk(q6)); }, "KDL", "Input size"},
		{"unknown segment", [&] { return errorOf(solver.segmentFk(ur5eTree().segment("tool0").value(), q7)); }, "KDL", ""},
		{"unknown group", [&] { return errorOf(solver.groupIk(unknownGroup, {}, std::nullopt)); }, "Simple Error Message",
			"no_such_group is not a group"},
		{"group seed size", [&] { return errorOf(solver.groupIk(*tree.group("panda_arm"), {}, q6)); }, "Simple Error Message",
			"The seed has 6 values"},
		{"null chain", [&] { return errorOf(solver.chainJac(nullptr, q7)); }, "Simple Error Message", "No chain given"},
	};
	for (const auto& c : cases)
	{
		// Starts as a value because Expected needs one; each call overwrites it.
		Utils::Expected<bool, ErrorFrontEnd> result(false);
		ASSERT_NO_THROW(result = c.call()) << c.name;
		ASSERT_FALSE(result) << c.name;
		EXPECT_EQ(result.error().domain(), c.domain) << c.name;
		EXPECT_NE(result.error().message().find(c.messageFragment), std::string::npos)
			<< c.name << ": " << result.error().message();
	}
	EXPECT_TRUE(capture->contains(Log::Error, "RobotSolverKDL::initChainSolvers", "Invalid chain in tree"));
}

// A KDL failure is logged twice: by the operation with its context, and by the error itself.
TEST(RobotSolverTest, KdlFailureLogsTheOperationAndTheCode)
{
	Log::ScopedCapture capture(Log::Debug);
	const RobotTree& tree = pandaArmTree();
	RobotSolver solver(&tree);
	// A three-value q for a seven-joint chain fails inside KDL; the test pins the error id and
	// both log records it produces.
	auto result = solver.chainJac(*tree.getChain("panda_link0", "panda_link8"), Eigen::VectorXd::Zero(3));
	ASSERT_FALSE(result);
	EXPECT_EQ(result.error().id(), -4);
	EXPECT_TRUE(capture->contains(Log::Error, "RobotSolverKDL::chainJac",
		"Jacobian computation failed with error: Input size does not match internal state"));
	EXPECT_TRUE(capture->contains(Log::Error, "", "Input size does not match internal state"));
}
