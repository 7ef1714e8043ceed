/*
 * Checks ChainKinematics, built from a KDL chain between two segments of a fixture tree and from
 * the tree's active joints, against KDL's recursive pose and Jacobian solvers, then checks its
 * solve from a nearby start. Each ChainCase names a fixture tree with a base and a tip. Prepared
 * builds the KDL chain, the joint list and the ChainKinematics, and turns random tree vectors into
 * KDL joint arrays. Tree vectors hold every active tree joint, prismatic ones in millimetres;
 * chain vectors hold only the chain's joints, in metres.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <kdl/chainfksolverpos_recursive.hpp>
#include <kdl/chainjnttojacsolver.hpp>

#include "Source/Model/ChainKinematics.h"
#include "Source/Model/RobotJoint.h"
#include "Source/Model/RobotSegmentMap.h"
#include "Source/Model/RobotTreeKDL.h"
#include "Tests/Source/ModelSolvers/SolverFixtures.h"

using namespace Kestrova::Robotics;
using namespace Kestrova::Robotics::Testing;

namespace {

struct ChainCase
{
	const char* name;
	// A function, not a tree, so the fixture is fetched only when Prepared is built; Prepared
	// keeps the reference it returns.
	const RobotTree& (*tree)();
	std::string base;
	std::string tip;
};

const ChainCase chainCases[] = {
	{"panda arm", pandaArmTree, "panda_link0", "panda_link8"},
	// Nine tree joints, the fingers beside the seven of the chain.
	{"panda with hand", pandaHandTree, "panda_link0", "panda_hand_tcp"},
	{"ur5e", ur5eTree, "base_link", "tool0"},
	// A prismatic joint (millimetres in the tree vector) and a fixed tip segment.
	{"slider", sliderTree, "base", "tip"},
};

struct Prepared
{
	// Members initialise in declaration order, so tree, kdlChain and treeJoints exist before
	// kinematics reads them; the dynamic_cast to a reference throws std::bad_cast if the tree's
	// implementation is not a RobotTreeKDL.
	explicit Prepared(const ChainCase& chainCase)
		: tree(chainCase.tree())
		, kdlChain(*dynamic_cast<const RobotTreeKDL&>(*tree.impl()).getKDLChain(chainCase.base, chainCase.tip))
		, treeJoints(tree.segments().joints(true))
		, kinematics(kdlChain, treeJoints)
	{}

	Eigen::VectorXd randomTreeVector(unsigned int seed) const
	{
		std::vector<std::pair<double, double>> limits;
		for (const auto& joint : treeJoints)
			limits.push_back(joint->limits());
		return randomJointsWithinLimits(limits, seed);
	}

	// Picks each chain joint's value from the tree vector by treeIndex and divides prismatic
	// values by 1000 for KDL, so a slider value of 250 becomes 0.25; the array has jointCount
	// entries in chain order.
	KDL::JntArray chainArray(const Eigen::VectorXd& treeVector) const
	{
		KDL::JntArray array(static_cast<unsigned int>(kinematics.jointCount()));
		for (Eigen::Index i = 0; i < kinematics.jointCount(); ++i)
		{
			const auto index = kinematics.treeIndex(i);
			const bool prismatic = treeJoints[static_cast<size_t>(index)]->type() == RobotJoint::Type::Prismatic;
			array(static_cast<unsigned int>(i)) = treeVector(index) / (prismatic ? 1000.0 : 1.0);
		}
		return array;
	}

	const RobotTree& tree;
	KDL::Chain kdlChain;
	std::vector<std::shared_ptr<const RobotJoint>> treeJoints;
	ChainKinematics kinematics;
};

// Copies rotation and translation into an Eigen pose so the shared error helpers can compare it;
// the bottom row stays from the identity.
Eigen::Isometry3d toIsometry(const KDL::Frame& frame)
{
	Eigen::Isometry3d pose = Eigen::Isometry3d::Identity();
	for (unsigned int row = 0; row < 3; ++row)
	{
		for (unsigned int column = 0; column < 3; ++column)
			pose.linear()(row, column) = frame.M(row, column);
		pose.translation()(row) = frame.p(row);
	}
	return pose;
}

}  // namespace

// Every pose and Jacobian the prepared chain gives equals KDL's own recursive
// solvers on the same chain, from a tree vector and from a chain vector alike.
TEST(ChainKinematicsTest, AgreesWithKdlOnEveryChain)
{
	for (const ChainCase& chainCase : chainCases)
	{
		SCOPED_TRACE(chainCase.name);
		const Prepared prepared(chainCase);
		const ChainKinematics& kinematics = prepared.kinematics;
		ASSERT_EQ(kinematics.segmentCount(), prepared.kdlChain.getNrOfSegments());
		ASSERT_EQ(kinematics.jointCount(), static_cast<Eigen::Index>(prepared.kdlChain.getNrOfJoints()));
		KDL::ChainFkSolverPos_recursive kdlFk(prepared.kdlChain);
		KDL::ChainJntToJacSolver kdlJacobian(prepared.kdlChain);
		// Reused for every seed; segmentPoses writes one pose per segment through the raw pointer,
		// so its size must be segmentCount, checked just above.
		std::vector<Eigen::Isometry3d> poses(kinematics.segmentCount());

		for (unsigned int seed = 1; seed <= 20; ++seed)
		{
			const Eigen::VectorXd treeVector = prepared.randomTreeVector(seed);
			const KDL::JntArray chainArray = prepared.chainArray(treeVector);
			const Eigen::VectorXd chainVector = chainArray.data;

			KDL::Frame kdlTip;
			ASSERT_GE(kdlFk.JntToCart(chainArray, kdlTip, -1), 0);
			KDL::Jacobian kdlJ(chainArray.rows());
			ASSERT_EQ(kdlJacobian.JntToJac(chainArray, kdlJ, -1), 0);

			Eigen::Isometry3d tip;
			ASSERT_TRUE(kinematics.tipPose(treeVector, ChainKinematics::Input::Tree, tip));
			EXPECT_LT(translationError(tip, toIsometry(kdlTip)), 1e-12);
			EXPECT_LT(rotationError(tip, toIsometry(kdlTip)), 1e-12);
			// The chain input skips the tree-to-chain mapping and the unit change, so agreement
			// here and above checks both paths.
			ASSERT_TRUE(kinematics.tipPose(chainVector, ChainKinematics::Input::Chain, tip));
			EXPECT_LT(translationError(tip, toIsometry(kdlTip)), 1e-12);

			ASSERT_TRUE(kinematics.segmentPoses(treeVector, ChainKinematics::Input::Tree, poses.data()));
			for (unsigned int segment = 0; segment < poses.size(); ++segment)
			{
				KDL::Frame kdlSegment;
				// KDL's segment number counts the segments included, so poses[segment] pairs with
				// segment + 1: poses[0] is the frame at the end of the first segment.
				ASSERT_GE(kdlFk.JntToCart(chainArray, kdlSegment, static_cast<int>(segment) + 1), 0);
				EXPECT_LT(translationError(poses[segment], toIsometry(kdlSegment)), 1e-12) << "segment " << segment;
				EXPECT_LT(rotationError(poses[segment], toIsometry(kdlSegment)), 1e-12) << "segment " << segment;
			}

			Jacobian6Xd jacobian;
			ASSERT_TRUE(kinematics.jacobian(treeVector, ChainKinematics::Input::Tree, jacobian));
			EXPECT_LT((jacobian - kdlJ.data).cwiseAbs().maxCoeff(), 1e-12);
			Eigen::Isometry3d tipToo;
			Jacobian6Xd jacobianToo;
			ASSERT_TRUE(kinematics.poseAndJacobian(chainVector, ChainKinematics::Input::Chain, tipToo, jacobianToo));
			EXPECT_LT((jacobianToo - kdlJ.data).cwiseAbs().maxCoeff(), 1e-12);
			EXPECT_LT(translationError(tipToo, toIsometry(kdlTip)), 1e-12);
		}

		Eigen::Isometry3d unused;
		// Inputs of the wrong length are refused: a tree vector one entry longer than treeSize,
		// and an empty chain vector.
		EXPECT_FALSE(
			kinematics.tipPose(Eigen::VectorXd::Zero(prepared.kinematics.treeSize() + 1), ChainKinematics::Input::Tree, unused));
		Jacobian6Xd unusedJacobian;
		EXPECT_FALSE(kinematics.jacobian(Eigen::VectorXd::Zero(0), ChainKinematics::Input::Chain, unusedJacobian));
	}
}

// From a nearby start the solve reaches the target far below any path step and
// moves the joints no more than the target moved them; an unreachable target
// leaves the joints as they were.
TEST(ChainKinematicsTest, SolveNearReachesNearbyTargetsWithSmallJointChanges)
{
	for (const ChainCase& chainCase : chainCases)
	{
		SCOPED_TRACE(chainCase.name);
		const Prepared prepared(chainCase);
		const ChainKinematics& kinematics = prepared.kinematics;
		ChainKinematics::Workspace workspace;
		const ChainKinematics::Tolerance tolerance;
		for (unsigned int seed = 1; seed <= 10; ++seed)
		{
			const Eigen::VectorXd start = prepared.randomTreeVector(seed);
			Eigen::VectorXd moved = start;
			// Moves each chain joint by 0.01 or -0.01 in tree units, so the target is reachable by
			// construction; for the slider that is 0.01 mm.
			for (Eigen::Index i = 0; i < kinematics.jointCount(); ++i)
				moved(kinematics.treeIndex(i)) += (i % 2 == 0 ? 0.01 : -0.01);
			Eigen::Isometry3d target;
			ASSERT_TRUE(kinematics.tipPose(moved, ChainKinematics::Input::Tree, target));

			Eigen::VectorXd q = start;
			ASSERT_TRUE(kinematics.solveNear(target, q, workspace, tolerance)) << "seed " << seed;
			Eigen::Isometry3d reached;
			ASSERT_TRUE(kinematics.tipPose(q, ChainKinematics::Input::Tree, reached));
			EXPECT_LT(translationError(reached, target), 1e-9);
			EXPECT_LT(rotationError(reached, target), 1e-9);
			// The solve may move the joints at most 1% more than the shift that made the target:
			// seven joints shifted 0.01 give a norm of about 0.0265, so q may stray about 0.0267
			// from start.
			EXPECT_LE((q - start).norm(), (moved - start).norm() * 1.01 + 1e-9);
		}

		Eigen::VectorXd q = prepared.randomTreeVector(99);
		const Eigen::VectorXd before = q;
		Eigen::Isometry3d farAway = Eigen::Isometry3d::Identity();
		farAway.translation() = Eigen::Vector3d(10.0, 10.0, 10.0);
		// A failed solve must leave q exactly as it was.
		EXPECT_FALSE(kinematics.solveNear(farAway, q, workspace, tolerance));
		EXPECT_EQ(q, before);
	}
}
