/*
 * Tests the constraint builders and the InterpolationConstraints stack. Both work on one variable
 * vector: the sub-interval lengths come first, then the values at the collocation points. Each
 * builder is checked on a polynomial it should match exactly, and its bounds and row counts are
 * compared with hand-worked numbers. Further tests cover bounds that refer to a std::vector versus
 * bounds copied from Eigen vectors, and the row layout of the stack. Bad arguments are checked
 * too: builders log an error and return no rows, while InterpolationConstraints throws. The
 * helpers below wrap the Eigen::Ref interface and record a false return with EXPECT_TRUE, but
 * still return the vector.
 */
#include <gtest/gtest.h>

#include "Host/Core/Log.h"
#include "Source/MotionPlanning/Optimization/InterpolationConstraints.h"
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartitionConstraints.h"
#include "Source/MotionPlanning/Polynomial.h"
#include "Tests/Source/MotionPlanningPartitions/PartitionTestSupport.h"

#include <stdexcept>
#include <string>
#include <vector>

using namespace Kestrova;
using namespace Kestrova::Robotics::MotionPlanning;
using namespace Kestrova::Robotics::MotionPlanning::Optimization;
using namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartitionConstraints;
using PartitionTestSupport::randomLengths;
using PartitionTestSupport::randomVariables;

namespace {

// Sizes the output to the codomain and fills it with the lower or upper bounds. A false return
// fails the test, but the vector is still returned so later comparisons still run.
Eigen::VectorXd bounds(const Constraints& c, bool upper)
{
	Eigen::VectorXd out(c.codomainDimension());
	EXPECT_TRUE(upper ? c.upperBoundsValue(out) : c.lowerBoundsValue(out));
	return out;
}

// Evaluation goes through an Eigen::Ref view because value takes a Ref, and y is sized to the
// codomain dimension.
Eigen::VectorXd evaluate(const Constraints& c, const Eigen::VectorXd& x)
{
	Eigen::VectorXd y(c.codomainDimension());
	Eigen::Ref<Eigen::VectorXd> view(y);
	EXPECT_TRUE(c.value(x, view));
	return y;
}

/// [lengths; values] of a polynomial.
Eigen::VectorXd variablesOf(const Polynomial& p)
{
	return p.intervalPartitionAndValues();
}

}  // namespace

TEST(VariablePartitionConstraintsTest, BuildersSelectTheirQuantityAndBounds)
{
	const Eigen::Vector3d lengths(1, 2, 3);
	// The partition starts at 0 with lengths 1, 2 and 3, so the break points are 0, 1, 3 and 6 and
	// the total time is 6.
	const IntervalPartitionXd partition(0.0, Eigen::VectorXd(lengths));
	// With 4 points per sub-interval the interpolant of t -> (t^2, t) is exact, since its degree 2
	// is below 4.
	const Polynomial p = Polynomial::fromFunction(partition, 4, 2, [](double t) { return Eigen::Vector2d(t * t, t); });
	const Eigen::VectorXd x = variablesOf(p);

	// The arguments are 3 sub-intervals, 4 points and dimension 2, with a target of 6. The value
	// is 1 + 2 + 3 = 6, and both bounds equal the target, so the row is an equality.
	const SimpleConstraints time = executionTimeConstraint(3, 4, 2, 6.0);
	EXPECT_EQ(evaluate(time, x), Eigen::VectorXd::Constant(1, 6.0));
	EXPECT_EQ(bounds(time, false), Eigen::VectorXd::Constant(1, 6.0));
	EXPECT_EQ(bounds(time, true), Eigen::VectorXd::Constant(1, 6.0));

	const Eigen::Vector2d target(1, 2);
	// Waypoint index i is break point i. Index 0 gives the start point, index 1 at t = 1 gives (1,
	// 1), and index 3 at t = 6 gives (36, 6).
	EXPECT_TRUE(evaluate(waypointConstraint(3, 4, 0, target), x).isApprox(Eigen::VectorXd(p.initialPoint())));
	EXPECT_TRUE(evaluate(waypointConstraint(3, 4, 1, target), x).isApprox(Eigen::Vector2d(1, 1)));
	EXPECT_TRUE(evaluate(waypointConstraint(3, 4, 3, target), x).isApprox(Eigen::Vector2d(36, 6)));
	EXPECT_EQ(bounds(waypointConstraint(3, 4, 2, target), true), target);
	// The first derivative of (t^2, t) at t = 0 is (0, 1). The second derivative at the end is (2,
	// 0), checked to 1e-10 because the derivative is scaled by the lengths.
	EXPECT_TRUE(evaluate(initialDerivativeConstraint(3, 4, 1, target), x).isApprox(Eigen::Vector2d(0, 1)));
	EXPECT_TRUE(evaluate(finalZeroAccelerationConstraint(3, 4, 2), x).isApprox(Eigen::Vector2d(2, 0), 1e-10));
	// The smooth polynomial has no jumps. The 12 rows are 2 inner break points times dimension 2
	// times orders 0, 1 and 2.
	EXPECT_LT(evaluate(continuityConstraint(3, 4, 2, 2), x).cwiseAbs().maxCoeff(), 1e-9);
	EXPECT_EQ(continuityConstraint(3, 4, 2, 2).codomainDimension(), 2 * 2 * 3);

	// There are 2 sub-intervals, 4 points and 3 dimensions, so 24 rows, each bounded to [-1.5,
	// 1.5]. The finite-difference check draws 2 random lengths and 24 random values.
	const SimpleConstraints velocity = maximumVelocityConstraint(2, 4, 3, 1.5);
	ASSERT_EQ(velocity.codomainDimension(), 24);
	EXPECT_EQ(bounds(velocity, false), Eigen::VectorXd::Constant(24, -1.5));
	EXPECT_EQ(bounds(velocity, true), Eigen::VectorXd::Constant(24, 1.5));
	EXPECT_TRUE(velocity.finiteDifferenceDifferentialCheck(randomVariables(2, 24), 1e-4, 1e-6, true));
}

TEST(VariablePartitionConstraintsTest, VectorBoundsAreReferencedAndEigenBoundsCopied)
{
	std::vector<double> start{1, 2};
	Eigen::VectorXd copied = Eigen::Vector2d(1, 2);
	// The test expects the std::vector overload to keep a reference to start, so the later write
	// to start[0] shows in both bounds, and the vector must outlive the constraint. The Eigen
	// overload keeps (1, 2).
	const SimpleConstraints referenced = initialPositionConstraint(2, 3, start);
	const SimpleConstraints owned = initialPositionConstraint(2, 3, copied);
	start[0] = 10;
	copied[0] = 10;
	EXPECT_EQ(bounds(referenced, false), Eigen::Vector2d(10, 2));
	EXPECT_EQ(bounds(referenced, true), Eigen::Vector2d(10, 2));
	EXPECT_EQ(bounds(owned, true), Eigen::Vector2d(1, 2));
}

TEST(VariablePartitionConstraintsTest, UnbuildableArgumentsGiveALoggedConstraintWithoutRows)
{
	// The capture records log output from Debug level up, so the errors the builders log can be
	// searched for afterwards.
	Log::ScopedCapture capture(Log::Debug);
	// Three sub-intervals have break points 0 to 3, so index 4 is out of range. The builder logs
	// an error and returns a constraint with zero rows instead of throwing.
	const SimpleConstraints beyond = waypointConstraint(3, 3, 4, Eigen::Vector2d(1, 2));
	EXPECT_TRUE(capture->contains(
		Log::Error, "", "Cannot build the waypoint constraint: break point 4 of a partition of 3 sub-intervals"));
	EXPECT_EQ(beyond.codomainDimension(), 0);
	EXPECT_EQ(continuityConstraint(0, 3, 2, 1).codomainDimension(), 0);
	EXPECT_TRUE(capture->contains(Log::Error, "", "Cannot build the continuity constraint: the partition has no sub-intervals"));
	EXPECT_EQ(initialZeroVelocityConstraint(2, 1, 2).codomainDimension(), 0);
	EXPECT_TRUE(capture->contains(
		Log::Error, "", "Cannot build the initial zero velocity constraint: a sub-interval needs at least 2 points, not 1"));
	// No inner break point: the constraint exists but has no rows.
	EXPECT_EQ(continuityConstraint(1, 3, 2, 1).codomainDimension(), 0);
}

TEST(VariablePartitionConstraintsTest, InterpolationConstraintsRowLayout)
{
	struct Case
	{
		// Members counts the separate constraints in the stack. For (3, 2, 2), the 4 waypoint
		// members plus one continuity member give 5.
		std::uint64_t nIntervals, nglp, dim;
		std::size_t members;  // waypoints, continuity, boundary derivatives
		std::vector<std::uint64_t> initialOrders;
		std::vector<std::uint64_t> finalOrders;
	};
	const std::vector<Case> cases{
		{1, 4, 2, 4, {1}, {1}},
		{3, 6, 1, 9, {1, 2}, {1, 2}},
		{3, 2, 2, 5, {}, {}},
		{2, 5, 1, 7, {1, 2}, {1}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(std::to_string(c.nIntervals) + " " + std::to_string(c.nglp) + " " + std::to_string(c.dim));
		const InterpolationConstraints constraints(c.nIntervals, c.nglp, c.dim);
		// The rows always total n * nglp * dim, which equals the number of values. The domain adds
		// one length per sub-interval, so it has exactly n more columns than there are rows.
		EXPECT_EQ(constraints.codomainDimension(), static_cast<int>(c.nIntervals * c.nglp * c.dim));
		EXPECT_EQ(constraints.domainDimension(), static_cast<int>(c.nIntervals * (c.nglp * c.dim + 1)));
		EXPECT_EQ(constraints.constraints().size(), c.members);
		for (std::uint64_t i = 0; i <= c.nIntervals; ++i)
		{
			// Waypoint i starts at row i * dim, so the n + 1 waypoints fill the first rows in
			// order. Index n + 1 gives an empty result for both accessors.
			EXPECT_EQ(constraints.indexInConstraintsVectorOfWaypoint(i), i * c.dim);
		}
		EXPECT_FALSE(constraints.indexInConstraintsVectorOfWaypoint(c.nIntervals + 1));
		EXPECT_FALSE(constraints.waypoint(c.nIntervals + 1));
		// An order-0 boundary derivative is not a member of its own: it shares its storage with
		// the first or last waypoint.
		EXPECT_EQ(constraints.initialDerivative(0)->data(), constraints.waypoint(0)->data());
		EXPECT_EQ(constraints.finalDerivative(0)->data(), constraints.waypoint(c.nIntervals)->data());
		for (std::uint64_t order : c.initialOrders)
		{
			EXPECT_TRUE(constraints.initialDerivative(order));
		}
		for (std::uint64_t order : c.finalOrders)
		{
			EXPECT_TRUE(constraints.finalDerivative(order));
		}
		// One order past the listed ones is absent.
		EXPECT_FALSE(constraints.initialDerivative(c.initialOrders.size() + 1));
		EXPECT_FALSE(constraints.finalDerivative(c.finalOrders.size() + 1));
		// Until a bound is written through a view, every bound is zero.
		EXPECT_TRUE(bounds(constraints, true).isZero());
	}
}

TEST(VariablePartitionConstraintsTest, InterpolationConstraintsRowsFollowTheirOrder)
{
	// (1, 4, 2): waypoint 0 (rows 0-1), waypoint 1 (rows 2-3), initial velocity
	// (rows 4-5), final velocity (rows 6-7), checked on t -> (t^2, t^3) over [0, 2].
	const InterpolationConstraints constraints(1, 4, 2);
	const Polynomial p = Polynomial::fromFunction(
		IntervalPartitionXd(0.0, 2.0, 1), 4, 2, [](double t) { return Eigen::Vector2d(t * t, t * t * t); });
	Eigen::VectorXd expected(8);
	// Rows in order: the value at t = 0 is (0, 0) and at t = 2 it is (4, 8). The start velocity is
	// (0, 0), and the end velocity (2t, 3t^2) at t = 2 is (4, 12).
	expected << 0, 0, 4, 8, 0, 0, 4, 12;
	EXPECT_TRUE(evaluate(constraints, variablesOf(p)).isApprox(expected, 1e-12));
	EXPECT_TRUE(constraints.finiteDifferenceDifferentialCheck(variablesOf(p), 1e-4, 1e-6, true));
}

TEST(VariablePartitionConstraintsTest, BoundsWrittenThroughViewsReachTheStack)
{
	// The waypoint and derivative accessors return views into the same storage the stack reports.
	// Lower and upper bounds share it, so both come out equal.
	InterpolationConstraints constraints(1, 4, 2);
	*constraints.waypoint(1) = Eigen::Vector2d(1, 2);
	*constraints.finalDerivative(1) = Eigen::Vector2d(3, 4);
	Eigen::VectorXd expected = Eigen::VectorXd::Zero(8);
	expected.segment(2, 2) << 1, 2;
	expected.segment(6, 2) << 3, 4;
	EXPECT_EQ(bounds(constraints, false), expected);
	EXPECT_EQ(bounds(constraints, true), expected);

	const std::vector<Eigen::VectorXd> waypoints{Eigen::Vector2d(1, 2), Eigen::Vector2d(3, 4), Eigen::Vector2d(5, 6)};
	// Three waypoints with 3 points per sub-interval give 2 sub-intervals and 2 * 3 * 2 = 12 rows.
	// The waypoints fill the first 3 * 2 rows as bounds, and the rest stay zero.
	const InterpolationConstraints through(waypoints, 3);
	Eigen::VectorXd withWaypoints = Eigen::VectorXd::Zero(12);
	withWaypoints.head(6) << 1, 2, 3, 4, 5, 6;
	EXPECT_EQ(bounds(through, true), withWaypoints);
}

TEST(VariablePartitionConstraintsTest, InterpolationConstraintsRefuseUnusableArguments)
{
	// The cases are: no waypoints, a single waypoint, waypoints of different dimensions, fewer
	// than 2 points, and zero sub-intervals. Unlike the builders, the constructor throws
	// std::invalid_argument for these.
	EXPECT_THROW(InterpolationConstraints(std::vector<Eigen::VectorXd>{}, 4), std::invalid_argument);
	EXPECT_THROW(InterpolationConstraints(std::vector<Eigen::VectorXd>{Eigen::Vector2d(1, 2)}, 4), std::invalid_argument);
	EXPECT_THROW(InterpolationConstraints(std::vector<Eigen::VectorXd>{Eigen::Vector2d(1, 2), Eigen::Vector3d(1, 2, 3)}, 4),
		std::invalid_argument);
	EXPECT_THROW(InterpolationConstraints(2, 1, 2), std::invalid_argument);
	EXPECT_THROW(InterpolationConstraints(0, 4, 2), std::invalid_argument);
}
