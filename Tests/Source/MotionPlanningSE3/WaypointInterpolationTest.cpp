/*
 * Tests piecewise-polynomial waypoint interpolation: the time allocation that gives each segment a
 * length in proportion to the distance it covers, straight lines between waypoints, and the C2 and
 * C4 spline presets that pass through every waypoint with optional boundary derivatives. It checks
 * that the splines' directly assembled system has the same solution as one built by stacking the
 * optimisation framework's waypoint, continuity and boundary constraints. It also checks how
 * interpolate's parameters decide whether a solution exists, and that inconsistent input is
 * refused with a logged error.
 */
#include <gtest/gtest.h>

#include "Host/Core/Log.h"
#include "Source/MotionPlanning/Optimization/ConstraintsStack.h"
#include "Source/MotionPlanning/Optimization/PolynomialConstraints.h"
#include "Source/MotionPlanning/WaypointInterpolation.h"

#include <Eigen/SparseLU>

using namespace Kestrova;
using namespace Kestrova::Robotics::MotionPlanning;
namespace Opt = Kestrova::Robotics::MotionPlanning::Optimization;

namespace {

// Expected in the log exactly in the budget cases marked unsolvable.
const char* const tooLarge = "The number of waypoints is too large for the given polynomial degree";

std::vector<Eigen::VectorXd> planarWaypoints()
{
	return {Eigen::Vector2d(0, 0), Eigen::Vector2d(1, 0), Eigen::Vector2d(1, 3), Eigen::Vector2d(-2, 3), Eigen::Vector2d(-2, 5)};
}

Eigen::VectorXd derivativeAt(const Polynomial& p, std::size_t order, double t)
{
	// Dereferences the optional value, so t must lie inside the polynomial's interval.
	return *p.derivative(order).value(t);
}

/// The derivative of the given order on both sides of every inner break point.
double largestJump(const Polynomial& p, std::size_t order)
{
	const Polynomial d = p.derivative(order);
	double jump = 0.0;
	// The partition's size counts segments, so j runs over the size - 1 inner junctions; three
	// segments give junctions 0 and 1.
	for (std::size_t j = 0; j + 1 < p.intervalPartition().size(); ++j)
	{
		jump = std::max(jump, (*d.leftJunctionPoint(j) - *d.rightJunctionPoint(j)).cwiseAbs().maxCoeff());
	}
	return jump;
}

/// The values of the polynomial that the stack of interpolation constraints, built
/// with the constraint builders and evaluated through the function framework, determines.
Eigen::VectorXd solveThroughConstraintStack(const std::vector<Eigen::VectorXd>& waypoints, std::uint64_t nglp,
	std::uint64_t order, const IntervalPartitionXd& partition, bool zeroAccelerations)
{
	using namespace Opt::PolynomialConstraints;
	// Every constraint builder needs the spatial dimension, taken from the first waypoint.
	const std::uint64_t d = static_cast<std::uint64_t>(waypoints.front().size());
	Opt::ConstraintsStack stack = Opt::ConstraintsStack::createEmpty();
	// One value constraint per waypoint index, pinning the curve to that waypoint at its node.
	for (std::uint64_t l = 0; l < waypoints.size(); ++l)
	{
		stack.push_back(
			std::make_unique<Opt::SimpleConstraints>(waypointConstraint(partition, nglp, l, Eigen::VectorXd(waypoints[l]))));
	}
	stack.push_back(std::make_unique<Opt::SimpleConstraints>(continuityConstraint(partition, nglp, d, order)));
	stack.push_back(std::make_unique<Opt::SimpleConstraints>(initialZeroVelocityConstraint(partition, nglp, d)));
	stack.push_back(std::make_unique<Opt::SimpleConstraints>(finalZeroVelocityConstraint(partition, nglp, d)));
	// The zero-acceleration rows are added only for the C4 case.
	if (zeroAccelerations)
	{
		stack.push_back(std::make_unique<Opt::SimpleConstraints>(initialZeroAccelerationConstraint(partition, nglp, d)));
		stack.push_back(std::make_unique<Opt::SimpleConstraints>(finalZeroAccelerationConstraint(partition, nglp, d)));
	}
	// The zero input below has the codomain's size, so the system is taken as square: as many
	// unknowns as rows.
	const int size = stack.codomainDimension();
	Opt::SparseMatrix J = stack.differentialSparsityStructure();
	Eigen::VectorXd y(size);
	Eigen::Ref<Eigen::VectorXd> yView(y);
	Opt::SparseJacobianRef JView(J);
	// Only J is used from this evaluation: the test solves J x = u, with the upper bounds as
	// right-hand side.
	EXPECT_TRUE(stack.valueAndDifferential(Eigen::VectorXd::Zero(size), yView, JView));
	Eigen::VectorXd u(size);
	EXPECT_TRUE(stack.upperBoundsValue(Eigen::Ref<Eigen::VectorXd>(u)));
	// The copy gives SparseLU the column-major storage it factorises.
	const Eigen::SparseMatrix<double> columnMajor = J;
	Eigen::SparseLU<Eigen::SparseMatrix<double>, Eigen::COLAMDOrdering<int>> lu(columnMajor);
	return lu.solve(u);
}

}  // namespace

TEST(WaypointInterpolationTest, TimeAllocationIsProportionalToDistances)
{
	const IntervalPartitionXd unequal =
		optimalIntervalPartitionForL1VelocityNorm({Eigen::Vector2d(0, 0), Eigen::Vector2d(1, 0), Eigen::Vector2d(1, 3)});
	// Distances 1 and 3 over two segments: the total length is 2 per segment, 4, split 1 : 3.
	EXPECT_LT((unequal.subIntervalLengths - Eigen::Vector2d(1, 3)).norm(), 1e-15);
	EXPECT_DOUBLE_EQ(unequal.interval().leftLimit(), 0.0);
	EXPECT_DOUBLE_EQ(unequal.interval().rightLimit(), 4.0);

	const IntervalPartitionXd equal =
		optimalIntervalPartitionForL1VelocityNorm({Eigen::Vector2d(0, 0), Eigen::Vector2d(0, 5), Eigen::Vector2d(5, 5)});
	// Equal distances of 5 give equal lengths of 2, so only the ratio of the distances matters,
	// not their size.
	EXPECT_LT((equal.subIntervalLengths - Eigen::Vector2d(2, 2)).norm(), 1e-15);

	const IntervalPartitionXd single = optimalIntervalPartitionForL1VelocityNorm({Eigen::Vector2d(0, 0), Eigen::Vector2d(7, 1)});
	// A single segment gets length 2 whatever its distance.
	EXPECT_DOUBLE_EQ(single.subIntervalLengths[0], 2.0);
}

TEST(WaypointInterpolationTest, BrokenLinesOfTwoWaypoints)
{
	const auto p = brokenLines({Eigen::Vector3d(1, 2, 3), Eigen::Vector3d(3, 2, -1)});
	ASSERT_TRUE(p);
	EXPECT_EQ(p->intervalPartition().size(), 1u);
	EXPECT_LT((*p->value(0.0) - Eigen::Vector3d(1, 2, 3)).norm(), 1e-14);
	// The single segment spans [0, 2], so parameter 1 is the midpoint of the two waypoints.
	EXPECT_LT((*p->value(1.0) - Eigen::Vector3d(2, 2, 1)).norm(), 1e-14);
	EXPECT_LT((*p->value(2.0) - Eigen::Vector3d(3, 2, -1)).norm(), 1e-14);
}

// Through every waypoint at its node, continuous up to the preset's order, with
// the boundary derivatives given or zero.
TEST(WaypointInterpolationTest, SplinePresetsPassThroughWaypointsWithTheirContinuity)
{
	const auto waypoints = planarWaypoints();
	// Neither boundary is given for the C2 spline; the C4 spline gets only a final velocity, as
	// its fourth argument.
	const auto c2 = subOptimalC2BSpline(waypoints, std::nullopt, std::nullopt);
	const Eigen::Vector2d finalVelocity(0.5, -1.0);
	const auto c4 = subOptimalC4BSpline(waypoints, std::nullopt, std::nullopt, finalVelocity, std::nullopt);
	ASSERT_TRUE(c2 && c4);
	// Each pair holds the spline and its continuity order, which bounds the derivative orders
	// checked below.
	for (const auto& [p, order] : {std::pair{&*c2, 2u}, std::pair{&*c4, 4u}})
	{
		// There is one break point per waypoint, so node l is where waypoint l must be met.
		const Eigen::VectorXd nodes = p->domainBreakPoints();
		for (std::size_t l = 0; l < waypoints.size(); ++l)
		{
			EXPECT_LT((*p->value(nodes[static_cast<Eigen::Index>(l)]) - waypoints[l]).norm(), 1e-12) << order << " " << l;
		}
		for (std::size_t k = 0; k <= order; ++k)
		{
			EXPECT_LT(largestJump(*p, k), 1e-9) << order << " " << k;
		}
		// The initial velocity is not given for either spline, so it must be zero.
		EXPECT_LT(derivativeAt(*p, 1, 0.0).norm(), 1e-12) << order;
	}
	const double end = c2->interval().rightLimit();
	EXPECT_LT(derivativeAt(*c2, 1, end).norm(), 1e-12);
	// The given final velocity is met, while the C4 accelerations stay zero at both ends.
	EXPECT_LT((derivativeAt(*c4, 1, end) - finalVelocity).norm(), 1e-11);
	EXPECT_LT(derivativeAt(*c4, 2, 0.0).norm(), 1e-11);
	EXPECT_LT(derivativeAt(*c4, 2, end).norm(), 1e-11);
}

// The system is assembled directly from the operator matrices; it must be the
// one the interpolation constraints, stacked and evaluated, describe.
TEST(WaypointInterpolationTest, SolutionEqualsThatOfTheConstraintStack)
{
	const auto waypoints = planarWaypoints();
	const auto c2 = subOptimalC2BSpline(waypoints, std::nullopt, std::nullopt);
	const auto c4 = subOptimalC4BSpline(waypoints, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
	ASSERT_TRUE(c2 && c4);
	// Equal up to the rounding of two factorisations (values of order 5).
	EXPECT_LT((c2->values - solveThroughConstraintStack(waypoints, 4, 2, c2->intervalPartition(), false)).norm(), 1e-11);
	EXPECT_LT((c4->values - solveThroughConstraintStack(waypoints, 6, 4, c4->intervalPartition(), true)).norm(), 1e-10);
}

TEST(WaypointInterpolationTest, ConstraintBudget)
{
	const auto none = std::nullopt;
	const std::vector<Eigen::VectorXd> five = planarWaypoints();
	const std::vector<Eigen::VectorXd> four(five.begin(), five.begin() + 4);
	struct Case
	{
		const char* what;
		std::vector<Eigen::VectorXd> waypoints;
		std::uint64_t nglp;
		std::uint64_t order;
		bool solvable;
	};
	const Case cases[] = {
		{"nglp 1: one value per segment", four, 1, 0, false},
		{"nglp 4, order 1, three segments: zero velocities and accelerations fill", four, 4, 1, true},
		{"nglp 4, order 1, four segments: unknowns remain", five, 4, 1, false},
		{"nglp 3, order 1: the final velocity stays free", five, 3, 1, true},
	};
	// Each case must succeed or fail as marked, and the tooLarge error must be logged exactly when
	// it fails.
	for (const Case& c : cases)
	{
		Log::ScopedCapture capture;
		const auto p = interpolate(c.waypoints, c.nglp, c.order, none, none, none, none);
		EXPECT_EQ(p.has_value(), c.solvable) << c.what;
		EXPECT_EQ(capture->contains(Log::Error, "", tooLarge), !c.solvable) << c.what;
	}

	// With 3 and order 1 only the start velocity is pinned to zero; the end velocity is free and
	// comes out nonzero.
	const auto p = interpolate(five, 3, 1, none, none, none, none);
	ASSERT_TRUE(p);
	EXPECT_LT(derivativeAt(*p, 1, 0.0).norm(), 1e-12);
	EXPECT_GT(derivativeAt(*p, 1, p->interval().rightLimit()).norm(), 1e-3);
}

TEST(WaypointInterpolationTest, RefusesInconsistentInput)
{
	const auto none = std::nullopt;
	{
		Log::ScopedCapture capture;
		// A 2-D and a 3-D waypoint in one list are refused.
		EXPECT_FALSE(brokenLines({Eigen::Vector2d(0, 0), Eigen::Vector3d(1, 1, 1)}));
		EXPECT_TRUE(capture->contains(
			Log::Error, "", "All waypoints must have the same dimension. Waypoint at index  as 3is didfernt from front 2"));
	}
	{
		Log::ScopedCapture capture;
		// A 3-D boundary value for 2-D waypoints is refused.
		EXPECT_FALSE(subOptimalC2BSpline(planarWaypoints(), Eigen::Vector3d(0, 0, 0), none));
		EXPECT_TRUE(capture->contains(Log::Error, "", "All boundary condition must have the same dimension of the waypoints."));
	}
	{
		// A repeated waypoint leaves no time between the two: an error, not NaN values.
		Log::ScopedCapture capture;
		// Waypoints 1 and 2 are equal, which would leave a zero-length segment; the error names
		// both indices.
		EXPECT_FALSE(subOptimalC2BSpline(
			{Eigen::Vector2d(0, 0), Eigen::Vector2d(1, 1), Eigen::Vector2d(1, 1), Eigen::Vector2d(2, 0)}, none, none));
		EXPECT_EQ(capture->countContaining("Waypoints 1 and 2 coincide"), 1u);
	}
	{
		Log::ScopedCapture capture;
		EXPECT_FALSE(brokenLines({Eigen::Vector2d(0, 0)}));
		EXPECT_EQ(capture->countContaining("at least two waypoints"), 1u);
	}
	// Waypoints that all coincide: a curve that stands still.
	const auto still = subOptimalC2BSpline({Eigen::Vector2d(1, 1), Eigen::Vector2d(1, 1), Eigen::Vector2d(1, 1)}, none, none);
	ASSERT_TRUE(still);
	EXPECT_LT((*still->value(1.7) - Eigen::Vector2d(1, 1)).norm(), 1e-12);
}

// Over [lengths; values], the quintic spline that interpolate computes satisfies
// the conditions interpolationConstraints states for nglp 6.
TEST(WaypointInterpolationTest, InterpolationConstraintsHoldForTheInterpolatingSpline)
{
	const auto waypoints = planarWaypoints();
	// The nglp 6 constraints are built without boundary values, matching the C4 spline with all
	// boundaries left open.
	const auto stack = interpolationConstraints(waypoints, 6, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
	const auto spline = subOptimalC4BSpline(waypoints, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
	ASSERT_TRUE(stack && spline);
	// x stacks the segment lengths before the spline values, the layout the constraints take as
	// input.
	const Eigen::VectorXd x = spline->intervalPartitionAndValues();
	ASSERT_EQ(stack->domainDimension(), x.size());
	// Five waypoints give four segments, hence four lengths; the constraint rows equal the
	// remaining unknowns.
	ASSERT_EQ(stack->codomainDimension(), x.size() - 4);
	Eigen::VectorXd residual(stack->codomainDimension());
	Eigen::VectorXd bound(stack->codomainDimension());
	Eigen::Ref<Eigen::VectorXd> residualView(residual);
	ASSERT_TRUE(stack->value(x, residualView));
	ASSERT_TRUE(stack->upperBoundsValue(Eigen::Ref<Eigen::VectorXd>(bound)));
	// Each residual must equal its upper bound, so every constraint holds as an equality at the
	// spline.
	EXPECT_LT((residual - bound).cwiseAbs().maxCoeff(), 1e-9);
}

TEST(WaypointInterpolationTest, InterpolationConstraintsRows)
{
	const auto none = std::nullopt;
	const std::vector<Eigen::VectorXd> five = planarWaypoints();
	const std::vector<Eigen::VectorXd> three(five.begin(), five.begin() + 3);
	const auto cubic = interpolationConstraints(three, 4, none, none, none, none);
	ASSERT_TRUE(cubic);
	// Three waypoints give two segments of four values in two dimensions: 16 unknowns and 16 rows.
	EXPECT_EQ(cubic->codomainDimension(), 8 * 2);
	// Three waypoint constraints, one continuity constraint and zero velocity at each end.
	EXPECT_EQ(cubic->constraints().size(), 3u + 1u + 2u);
	const auto quintic = interpolationConstraints(three, 6, none, none, none, none);
	ASSERT_TRUE(quintic);
	// nglp 6 adds zero acceleration at each end: four boundary constraints.
	EXPECT_EQ(quintic->constraints().size(), 3u + 1u + 4u);

	Log::ScopedCapture capture;
	EXPECT_FALSE(interpolationConstraints(three, 4, Eigen::Vector3d(0, 0, 0), none, none, none));
	EXPECT_TRUE(capture->contains(Log::Error, "", "All boundary condition must have the same dimension of the waypoints."));
	// A second boundary value on top of the cubic's rows is more than its unknowns allow.
	EXPECT_FALSE(interpolationConstraints(three, 4, none, Eigen::Vector2d(0, 0), none, none));
	EXPECT_TRUE(capture->contains(Log::Error, "", "The number of constraints is too large for the given polynomial degree"));
}
