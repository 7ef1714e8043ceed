/*
 * Checks ChainKinematics against KDL's recursive position solver and Jacobian solver on three
 * reference chains, comparing the tip pose and Jacobian at 50 random configurations per chain to
 * within 1e-12.
 */
#include <gtest/gtest.h>

#include <kdl/chainfksolverpos_recursive.hpp>
#include <kdl/chainjnttojacsolver.hpp>

#include "Support/TRAC_IK/ChainKinematics.h"
#include "Tests/Support/TRAC_IK/TestChains.h"

using namespace TRAC_IK;
using namespace TRAC_IK::testing;

TEST(ChainKinematics, MatchesKdlForEveryJointKind)
{
	// Fixed seed, so every run checks the same configurations.
	std::mt19937_64 random(7);
	for (const ReferenceChain& robot : {panda(), ur5e(), mixedChain()})
	{
		SCOPED_TRACE(robot.name);
		KDL::ChainFkSolverPos_recursive kdlPose(robot.chain);
		KDL::ChainJntToJacSolver kdlJacobian(robot.chain);
		ChainKinematics kinematics(robot.chain);
		ASSERT_EQ(kinematics.numberOfJoints(), static_cast<int>(robot.chain.getNrOfJoints()));
		for (int sample = 0; sample < 50; ++sample)
		{
			const KDL::JntArray q = randomConfiguration(robot, random);
			KDL::Frame expectedPose;
			KDL::Jacobian expectedJacobian(q.rows());
			// KDL signals failure with a negative code; the Jacobian solver returns exactly 0 on
			// success.
			ASSERT_GE(kdlPose.JntToCart(q, expectedPose), 0);
			ASSERT_EQ(kdlJacobian.JntToJac(q, expectedJacobian), 0);

			// One call fills both the pose read through base_T_tip and the Jacobian.
			kinematics.computePoseAndJacobian(q.data);
			for (int row = 0; row < 3; ++row)
			{
				EXPECT_NEAR(kinematics.base_T_tip().translation()(row), expectedPose.p(row), 1e-12);
				for (int column = 0; column < 3; ++column)
					EXPECT_NEAR(kinematics.base_T_tip().linear()(row, column), expectedPose.M(row, column), 1e-12);
			}
			EXPECT_TRUE(kinematics.jacobian().isApprox(expectedJacobian.data, 1e-12)) << kinematics.jacobian() << "\n\n"
																					  << expectedJacobian.data;
		}
	}
}
