/*
 * Tests the constraint builders in PolynomialConstraints. Each builder returns a SimpleConstraints
 * that maps the flattened polynomial values to a quantity, such as derivatives at points, a point
 * or junction jumps, and carries lower and upper bounds that the bounds helper reads back. The
 * tests check sizes, bounds, values on known polynomials and Jacobians against finite differences.
 * They also check how invalid indices or empty partitions give zero-dimensional constraints that a
 * ConstraintsStack drops, and whether bounds and the partition are kept by reference or by copy.
 */
#include <gtest/gtest.h>

#include "Host/Core/Log.h"
#include "Source/MotionPlanning/GLCollocationData.h"
#include "Source/MotionPlanning/Optimization/ConstraintsStack.h"
#include "Source/MotionPlanning/Optimization/PolynomialConstraints.h"
#include "Source/MotionPlanning/Polynomial.h"
#include "Tests/Source/MotionPlanningPolynomials/ConstraintBounds.h"

#include <cmath>
#include <vector>

using namespace Kestrova;
using namespace Kestrova::Robotics::MotionPlanning;
using namespace Kestrova::Robotics::MotionPlanning::Optimization;
using namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialConstraints;

namespace {

using Kestrova::Testing::bounds;

// The helper writes through an Eigen::Ref view of a codomain-sized vector and fails the test if
// value returns false.
Eigen::VectorXd evaluate(const Constraints& c, const Eigen::VectorXd& x)
{
	Eigen::VectorXd y(c.codomainDimension());
	Eigen::Ref<Eigen::VectorXd> view(y);
	EXPECT_TRUE(c.value(x, view));
	return y;
}

}  // namespace

TEST(PolynomialConstraintsTest, VelocityLimitBoundsTheDerivativeAtEveryStoredPoint)
{
	const IntervalPartitionXd partition(0, Eigen::Vector2d(1, 3));
	const SimpleConstraints limit = maximumVelocityConstraint(partition, 4, 3, 1.5);
	// One entry per stored point and coordinate: 4 points × 2 sub-intervals × 3 coordinates = 24.
	ASSERT_EQ(limit.codomainDimension(), 24);
	EXPECT_EQ(bounds(limit, false), Eigen::VectorXd::Constant(24, -1.5));
	EXPECT_EQ(bounds(limit, true), Eigen::VectorXd::Constant(24, 1.5));
	const Polynomial p = Polynomial::fromFunction(partition, 4, 3, [](double t) { return Eigen::Vector3d(t, t * t, -2 * t); });
	const Eigen::VectorXd velocity = evaluate(limit, p.constValues);
	const Eigen::VectorXd times = p.domainPoints();
	for (int k = 0; k < 8; ++k)
	{
		// The velocity of (t, t², -2t) is (1, 2t, -2), and each point takes 3 consecutive entries.
		EXPECT_TRUE(velocity.segment(3 * k, 3).isApprox(Eigen::Vector3d(1, 2 * times[k], -2), 1e-12));
	}
	EXPECT_TRUE(limit.finiteDifferenceDifferentialCheck(p.constValues, 1e-3, 1e-7, true));
	EXPECT_EQ(maximumAccelerationConstraint(partition, 4, 3, 2).codomainDimension(), 24);
}

TEST(PolynomialConstraintsTest, WaypointIndexSelectsStartJunctionOrEnd)
{
	const IntervalPartitionXd partition(0, 3, 3);
	// Three sub-intervals of length 1 with 3 points each, in dimension 2.
	const Polynomial p = Polynomial::random(partition, 3, 2);
	const Eigen::Vector2d target(1, 2);
	// The waypoint index counts break points: 0 is the initial point, 3 is the final point, and an
	// interior k is leftJunctionPoint(k - 1).
	EXPECT_EQ(evaluate(waypointConstraint(partition, 3, 0, target), p.constValues), Eigen::VectorXd(p.initialPoint()));
	EXPECT_EQ(evaluate(waypointConstraint(partition, 3, 3, target), p.constValues),
		evaluate(finalPositionConstraint(partition, 3, target), p.constValues));
	EXPECT_EQ(evaluate(waypointConstraint(partition, 3, 2, target), p.constValues), Eigen::VectorXd(*p.leftJunctionPoint(1)));
	EXPECT_EQ(bounds(waypointConstraint(partition, 3, 2, target), true), target);

	Log::ScopedCapture capture(Log::Debug);
	// Break point 4 does not exist, so the builder logs an error and returns a constraint of
	// dimension zero whose value returns false.
	const SimpleConstraints beyond = waypointConstraint(partition, 3, 4, target);
	EXPECT_TRUE(capture->contains(
		Log::Error, "", "Cannot build the waypoint constraint: break point 4 of a partition of 3 sub-intervals"));
	EXPECT_EQ(beyond.codomainDimension(), 0);
	Eigen::VectorXd y(2);
	Eigen::Ref<Eigen::VectorXd> view(y);
	EXPECT_FALSE(beyond.value(p.constValues, view));
	ConstraintsStack stack;
	stack.push_back(beyond);
	// The stack does not keep a zero-dimensional constraint.
	EXPECT_TRUE(stack.empty());
	EXPECT_EQ(continuityConstraint(IntervalPartitionXd(0, 1, 0), 3, 2, 1).codomainDimension(), 0);
	EXPECT_TRUE(capture->contains(Log::Error, "", "Cannot build the continuity constraint: the partition has no sub-intervals"));
}

TEST(PolynomialConstraintsTest, VectorBoundsAreReferencedAndEigenBoundsCopied)
{
	IntervalPartitionXd partition(0, 2, 2);
	std::vector<double> start{1, 2};
	Eigen::VectorXd copied(2);
	copied << 1, 2;
	const SimpleConstraints referenced = initialPositionConstraint(partition, 3, start);
	const SimpleConstraints owned = initialPositionConstraint(partition, 3, copied);
	// A std::vector bound is referenced, so the change to 10 shows up in both bounds. An Eigen
	// bound is copied, so owned still reads 1.
	start[0] = 10;
	copied[0] = 10;
	EXPECT_EQ(bounds(referenced, false), Eigen::Vector2d(10, 2));
	EXPECT_EQ(bounds(referenced, true), Eigen::Vector2d(10, 2));
	EXPECT_EQ(bounds(owned, false), Eigen::Vector2d(1, 2));

	const SimpleConstraints velocity = initialDerivativeConstraint(partition, 3, 1, Eigen::Vector2d(0, 0));
	// This change comes after the constraint was built.
	partition.subIntervalLengths[0] = 0.1;
	SparseMatrix J = velocity.differentialSparsityStructure();
	Eigen::VectorXd y(2);
	Eigen::Ref<Eigen::VectorXd> yView(y);
	SparseJacobianRef JView(J);
	// 3 points × 2 sub-intervals × 2 coordinates give 12 inputs.
	ASSERT_TRUE(velocity.valueAndDifferential(Eigen::VectorXd::Zero(12), yView, JView));
	// The constraint kept its own copy of the partition (first length 1, scale 2).
	const auto D = Collocation::collocationData(3)->firstDerivativeMatrix;
	EXPECT_NEAR(Eigen::MatrixXd(J)(0, 0), 2.0 * D(0, 0), 1e-14);
}

TEST(PolynomialConstraintsTest, DerivativeConstraintScalesWithTheFirstLength)
{
	// D differentiates on the canonical sub-interval [-1, 1], whose length is 2.
	const auto D = Collocation::collocationData(4)->firstDerivativeMatrix;
	for (double firstLength : {0.5, 2.0})
	{
		const IntervalPartitionXd partition(0, Eigen::Vector2d(firstLength, 1));
		const SimpleConstraints c = initialDerivativeConstraint(partition, 4, 1, std::vector<double>{0.0});
		SparseMatrix J = c.differentialSparsityStructure();
		Eigen::VectorXd y(1);
		Eigen::Ref<Eigen::VectorXd> yView(y);
		SparseJacobianRef JView(J);
		ASSERT_TRUE(c.valueAndDifferential(Eigen::VectorXd::Zero(8), yView, JView));
		for (int o = 0; o < 4; ++o)
		{
			// By the chain rule the first row scales by 2 / length: by 4 for a length of 0.5 and
			// by 1 for a length of 2.
			EXPECT_NEAR(Eigen::MatrixXd(J)(0, o), 2.0 / firstLength * D(0, o), 1e-13);
		}
	}
}

TEST(PolynomialConstraintsTest, ContinuityAndZeroDerivativeConstraints)
{
	const IntervalPartitionXd partition(0, Eigen::Vector3d(1, 0.5, 2));
	const SimpleConstraints continuity = continuityConstraint(partition, 4, 2, 1);
	// Two junctions × 2 coordinates × orders 0 and 1 give 8 rows, all bounded by zero.
	ASSERT_EQ(continuity.codomainDimension(), 8);
	EXPECT_EQ(bounds(continuity, true), Eigen::VectorXd::Zero(8));
	const Polynomial smooth = Polynomial::fromFunction(partition, 4, 2, [](double t) { return Eigen::Vector2d(t * t, 1 - t); });
	EXPECT_LT(evaluate(continuity, smooth.constValues).cwiseAbs().maxCoeff(), 1e-12);
	EXPECT_TRUE(continuity.finiteDifferenceDifferentialCheck(smooth.constValues, 1e-3, 1e-7, true));
	// A single sub-interval has no junction, so the constraint is empty.
	EXPECT_EQ(continuityConstraint(IntervalPartitionXd(0, 2, 1), 4, 2, 1).codomainDimension(), 0);

	const Polynomial flatEnds = Polynomial::fromFunction(partition, 5, 2, [](double t) {
		// The interval ends at 1 + 0.5 + 2 = 3.5. t²(3.5 - t)² has zero slope at 0 and at 3.5, and
		// (t - 3.5)³ has zero slope and zero curvature at 3.5.
		const double u = t - 3.5;
		return Eigen::Vector2d(t * t * (3.5 - t) * (3.5 - t), u * u * u);
	});
	// Only coordinate 0 is checked, because the cubic's slope at 0 is not zero.
	EXPECT_LT(std::abs(evaluate(initialZeroVelocityConstraint(partition, 5, 2), flatEnds.constValues)[0]), 1e-11);
	EXPECT_LT(evaluate(finalZeroVelocityConstraint(partition, 5, 2), flatEnds.constValues).cwiseAbs().maxCoeff(), 1e-11);
	// Only coordinate 1 is checked, because the second derivative of the first coordinate at 3.5
	// is 24.5.
	EXPECT_LT(std::abs(evaluate(finalZeroAccelerationConstraint(partition, 5, 2), flatEnds.constValues)[1]), 1e-10);
	EXPECT_EQ(bounds(initialZeroAccelerationConstraint(partition, 4, 2), false), Eigen::Vector2d::Zero());
}
