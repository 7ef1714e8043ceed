/*
 * Tests the Legendre-Gauss-Lobatto tables against an independent long double computation, using
 * Newton on P'_N for the nodes and 2 / (N(N+1) P_N^2) for the weights, for up to 12 points. It
 * also checks closed-form small tables, exact differentiation of monomials below the number of
 * points, the interpolant and its derivative, and that the table cache hands out one object per
 * point count.
 */
#include <gtest/gtest.h>

#include "Source/MotionPlanning/GLCollocationData.h"

#include <cmath>
#include <vector>

using namespace Kestrova::Robotics::MotionPlanning::Collocation;

namespace {

struct Legendre
{
	long double value;
	long double derivative;
};

// P_N and P'_N at x from the three-term recurrence and (1 - x^2) P'_N = N (P_(N-1) - x P_N).
Legendre legendre(long double x, int N)
{
	// Starts with P_0 = 1 and P_1 = x. After the loop, current is P_N and previous is P_(N-1), and
	// for N = 1 the loop does not run. The derivative divides by 1 - x^2, so only the value is
	// meaningful at x = +-1, and that is all referenceWeight uses there.
	long double previous = 1.0L;
	long double current = x;
	for (int k = 2; k <= N; ++k)
	{
		const long double next = ((2 * k - 1) * x * current - (k - 1) * previous) / k;
		previous = current;
		current = next;
	}
	return {current, N * (previous - x * current) / (1.0L - x * x)};
}

// Interior nodes are the roots of P'_N; Newton from the Chebyshev-Gauss-Lobatto
// points, with P''_N = (2x P'_N - N(N+1) P_N) / (1 - x^2).
std::vector<long double> referenceNodes(int n)
{
	// n points of degree N = n - 1: the two ends plus the N - 1 interior roots.
	const int N = n - 1;
	std::vector<long double> nodes;
	if (n == 1)
	{
		return {0.0L};
	}
	nodes.push_back(-1.0L);
	// j counts down, so cos(pi j / N) rises and the nodes come out sorted from -1 to 1. Newton
	// runs a fixed 50 steps with no convergence test.
	for (int j = N - 1; j >= 1; --j)
	{
		long double x = std::cos(M_PIl * j / N);
		for (int step = 0; step < 50; ++step)
		{
			const Legendre p = legendre(x, N);
			const long double second = (2 * x * p.derivative - N * (N + 1) * p.value) / (1.0L - x * x);
			x -= p.derivative / second;
		}
		nodes.push_back(x);
	}
	nodes.push_back(1.0L);
	return nodes;
}

long double referenceWeight(long double x, int n)
{
	if (n == 1)
	{
		return 2.0L;
	}
	const int N = n - 1;
	const long double p = legendre(x, N).value;
	// For example, n = 2 gives N = 1 and P_1(+-1) = +-1, so each weight is 1 and they sum to 2.
	return 2.0L / (N * (N + 1) * p * p);
}

}  // namespace

TEST(CollocationTest, NodesAndWeightsMatchAnIndependentComputationUpToTwelvePoints)
{
	for (int n = 1; n <= 12; ++n)
	{
		SCOPED_TRACE(n);
		const auto [points, weights] = computeLegendreGaussLobattoPointsandWeights(n);
		const std::vector<long double> reference = referenceNodes(n);
		ASSERT_EQ(points.size(), n);
		for (int j = 0; j < n; ++j)
		{
			EXPECT_NEAR(points[j], static_cast<double>(reference[j]), 1e-13);
			EXPECT_NEAR(weights[j], static_cast<double>(referenceWeight(reference[j], n)), 1e-13);
		}
		// The weights integrate 1 over [-1, 1], so they sum to 2.
		EXPECT_NEAR(weights.sum(), 2.0, 1e-13);
		if (n >= 2)
		{
			EXPECT_EQ(points[0], -1.0);
			EXPECT_EQ(points[n - 1], 1.0);
		}
		if (n % 2 == 1)
		{
			// For odd n the middle node is exactly 0, not just close to it.
			EXPECT_EQ(points[n / 2], 0.0);
		}
	}
}

TEST(CollocationTest, SmallTablesHaveTheirClosedForms)
{
	const GLCollocationData one(1);
	EXPECT_EQ(one.points[0], 0.0);
	EXPECT_EQ(one.weights[0], 2.0);
	EXPECT_EQ(one.barycentricWeights[0], 1.0);
	EXPECT_EQ(one.firstDerivativeMatrix(0, 0), 0.0);

	const GLCollocationData two(2);
	// Two points give linear interpolation over width 2, so both rows of the derivative matrix
	// give the slope (f1 - f0) / 2.
	EXPECT_EQ(two.barycentricWeights, Eigen::Vector2d(-0.5, 0.5));
	RowMajorMatrix expected(2, 2);
	expected << -0.5, 0.5, -0.5, 0.5;
	EXPECT_TRUE(two.firstDerivativeMatrix.isApprox(expected));

	const GLCollocationData four(4);
	EXPECT_NEAR(four.points[1], -1.0 / std::sqrt(5.0), 1e-15);
	EXPECT_NEAR(four.weights[0], 1.0 / 6.0, 1e-15);
	EXPECT_NEAR(four.weights[1], 5.0 / 6.0, 1e-15);

	const GLCollocationData five(5);
	EXPECT_NEAR(five.points[3], std::sqrt(3.0 / 7.0), 1e-15);
	EXPECT_NEAR(five.weights[1], 49.0 / 90.0, 1e-15);
	EXPECT_NEAR(five.weights[2], 32.0 / 45.0, 1e-15);
}

TEST(CollocationTest, DerivativeMatricesDifferentiatePolynomialsOfDegreeBelowTheNumberOfPointsExactly)
{
	for (int n = 1; n <= 12; ++n)
	{
		SCOPED_TRACE(n);
		const GLCollocationData data(n);
		const Eigen::VectorXd& x = data.points;
		// derivativeMatrix(2) gives second derivatives. Its tolerance is looser than the
		// first-derivative one because the error grows with applying differentiation twice.
		const RowMajorMatrix second = data.derivativeMatrix(2);
		for (int degree = 0; degree < n; ++degree)
		{
			const Eigen::VectorXd f = x.array().pow(degree);
			const Eigen::VectorXd expected =
				degree == 0 ? Eigen::VectorXd::Zero(n) : Eigen::VectorXd(degree * x.array().pow(degree - 1));
			const Eigen::VectorXd expectedSecond =
				degree < 2 ? Eigen::VectorXd::Zero(n) : Eigen::VectorXd(degree * (degree - 1) * x.array().pow(degree - 2));
			EXPECT_LT((data.firstDerivativeMatrix * f - expected).cwiseAbs().maxCoeff(), 1e-11);
			EXPECT_LT((second * f - expectedSecond).cwiseAbs().maxCoeff(), 1e-9);
		}
		// Constants differentiate to zero, so every row of the first-derivative matrix sums to
		// zero.
		EXPECT_LT(data.firstDerivativeMatrix.rowwise().sum().cwiseAbs().maxCoeff(), 1e-12);
		EXPECT_TRUE(data.derivativeMatrix(0).isIdentity());
		EXPECT_EQ(data.derivativeMatrix(1), data.firstDerivativeMatrix);
	}
}

TEST(CollocationTest, InterpolantSnapsToNodesAndDifferentiatesCubics)
{
	const GLCollocationData data(4);
	const Eigen::VectorXd f = data.points.array().cube() - 2.0 * data.points.array();
	// A point within 5e-10 of a node returns that node's value exactly, with no rounding from the
	// barycentric formula.
	EXPECT_EQ(data.lagrangePolynomialEvaluation(f, data.points[1] + 5e-10), f[1]);
	for (double t : {-0.9, -0.3, 0.1, 0.77})
	{
		EXPECT_NEAR(data.lagrangePolynomialEvaluation(f, t), t * t * t - 2.0 * t, 1e-13);
		EXPECT_NEAR(data.lagrangePolynomialDerivativeEvaluation(f, t), 3.0 * t * t - 2.0, 1e-12);
	}
	for (int node = 0; node < 4; ++node)
	{
		const double t = data.points[node];
		EXPECT_NEAR(data.lagrangePolynomialDerivativeEvaluation(f, t), 3.0 * t * t - 2.0, 1e-12);
	}
}

TEST(CollocationTest, CacheHandsOutOneSharedTablePerNumberOfPoints)
{
	// Equal point counts give the same handle, and different counts give different tables.
	EXPECT_EQ(collocationData(5), collocationData(5));
	EXPECT_NE(collocationData(5), collocationData(6));
}
