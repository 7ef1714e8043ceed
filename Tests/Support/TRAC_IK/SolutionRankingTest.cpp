/*
 * Tests the costs SolutionRanking gives a joint solution, lower being better: Distance uses the
 * squared distance from the seed, Manip1 the negated product of the Jacobian's singular values,
 * and Manip2 the negated ratio of smallest to largest.
 */
#include <gtest/gtest.h>

#include "Support/TRAC_IK/SolutionRanking.h"

using namespace TRAC_IK;
using Jacobian = Eigen::Matrix<double, 6, Eigen::Dynamic>;

namespace {

// Puts the values on the diagonal, so they are the Jacobian's singular values.
Jacobian diagonalJacobian(const Eigen::Matrix<double, 6, 1>& singularValues, int columns)
{
	Jacobian jacobian = Jacobian::Zero(6, columns);
	for (int i = 0; i < std::min(6, columns); ++i)
		jacobian(i, i) = singularValues[i];
	return jacobian;
}

}  // namespace

TEST(SolutionRanking, LowerCostIsBetterByEachCriterion)
{
	const Eigen::VectorXd seed = Eigen::VectorXd::Zero(7);
	const Eigen::VectorXd near = Eigen::VectorXd::Constant(7, 0.1);
	const Eigen::VectorXd far = Eigen::VectorXd::Constant(7, 1.0);
	const Jacobian wellConditioned = diagonalJacobian((Eigen::Matrix<double, 6, 1>() << 1, 1, 1, 1, 1, 0.8).finished(), 7);
	const Jacobian large = diagonalJacobian((Eigen::Matrix<double, 6, 1>() << 4, 4, 4, 4, 4, 0.5).finished(), 7);

	const SolutionRanking distance(Distance, seed);
	// Seven joints each 0.1 from the seed: 7 × 0.01 = 0.07, against 7 for far.
	EXPECT_DOUBLE_EQ(distance.cost(near, large), 0.07);
	EXPECT_LT(distance.cost(near, large), distance.cost(far, wellConditioned));

	const SolutionRanking manip1(Manip1, seed);
	// Product 4^5 × 0.5 = 512, negated.
	EXPECT_DOUBLE_EQ(manip1.cost(far, large), -4.0 * 4 * 4 * 4 * 4 * 0.5);
	EXPECT_LT(manip1.cost(far, large), manip1.cost(near, wellConditioned));

	const SolutionRanking manip2(Manip2, seed);
	// Smallest over largest, 0.8 / 1; the large Jacobian gives only 0.5 / 4 = 0.125.
	EXPECT_DOUBLE_EQ(manip2.cost(near, wellConditioned), -0.8);
	EXPECT_LT(manip2.cost(near, wellConditioned), manip2.cost(far, large));

	EXPECT_FALSE(SolutionRanking(Speed, seed).ranks());
	EXPECT_TRUE(manip2.ranks());
}

TEST(SolutionRanking, ChainsShorterThanSixJointsHaveNoManipulability)
{
	const Jacobian fiveColumns = diagonalJacobian(Eigen::Matrix<double, 6, 1>::Ones(), 5);
	// Five columns leave one of six singular values at zero, and both manipulability costs come
	// out 0.
	EXPECT_EQ(SolutionRanking(Manip1, Eigen::VectorXd::Zero(5)).cost(Eigen::VectorXd::Zero(5), fiveColumns), 0.0);
	EXPECT_EQ(SolutionRanking(Manip2, Eigen::VectorXd::Zero(5)).cost(Eigen::VectorXd::Zero(5), fiveColumns), 0.0);
}
