/*
 * Tests interpolation through waypoints on an interval partition. BSplineInterpolation maps
 * sub-interval lengths to a Polynomial passing through waypoints fixed at construction.
 * BSplineInterpolationWithVariableWaypoints takes a partition plus the free waypoints, with the
 * others fixed at construction. The checks cover passing through each waypoint, smoothness at
 * break points, zero end velocity, the layout of the Jacobian, and agreement between the value and
 * valueAndDifferential calls. Bad lengths, waypoint counts and dimensions must be refused: the
 * Jacobian is zeroed, the output is left as it was and an error or debug line is logged.
 */
#include <gtest/gtest.h>

#include "Host/Core/Log.h"
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/BSplineInterpolation.h"
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/BSplineInterpolationWithVariableWaypoints.h"
#include "Source/MotionPlanning/Polynomial.h"

#include <limits>
#include <stdexcept>
#include <tuple>
#include <vector>

using namespace Kestrova;
using namespace Kestrova::Robotics::MotionPlanning;
using namespace Kestrova::Robotics::MotionPlanning::Optimization;
using namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition;

namespace {

using FreeWaypoints = std::vector<Eigen::Ref<const Eigen::VectorXd>>;
using Argument = std::tuple<std::reference_wrapper<const IntervalPartitionXd>, FreeWaypoints>;

// Three 2-D waypoints, so interpolations through them use two sub-intervals.
const std::vector<Eigen::VectorXd> threeWaypoints{Eigen::Vector2d(0, 0), Eigen::Vector2d(1, 2), Eigen::Vector2d(3, 1)};

}  // namespace

TEST(BSplineInterpolationTest, CubicThroughThreeWaypointsIsC2WithZeroEndVelocity)
{
	// The second argument is the number of points per sub-interval; Polynomial(2, 4, 2) matches it
	// with 2 sub-intervals, 4 points each, 2 dimensions.
	const BSplineInterpolation spline(threeWaypoints, 4);
	EXPECT_EQ(spline.domainDimension(), 2);
	// The codomain is 2 lengths plus 2 sub-intervals × 4 points × 2 dimensions = 18.
	EXPECT_EQ(spline.codomainDimension(), 18);

	const IntervalPartitionXd partition(0.0, Eigen::Vector2d(1, 1));
	Polynomial p(2, 4, 2);
	// J is pre-filled with 5 so the identity check below shows that the length rows are really
	// overwritten.
	DenseMatrix J = DenseMatrix::Constant(18, 2, 5.0);
	DenseJacobianRef view(J);
	ASSERT_TRUE(spline.valueAndDifferential(partition, p, view));
	EXPECT_TRUE(p.intervalPartition().isApprox(partition, 1e-15));
	const std::vector<Eigen::VectorXd> through = p.waypoints();
	ASSERT_EQ(through.size(), 3u);
	for (std::size_t i = 0; i < 3; ++i)
	{
		EXPECT_TRUE((through[i] - threeWaypoints[i]).isZero(1e-12)) << through[i].transpose();
	}
	// The partition covers [0, 2], so t = 0 and t = 2 are the two ends, where the first derivative
	// must vanish.
	EXPECT_TRUE(p.diff(0.0)->isZero(1e-10));
	EXPECT_TRUE(p.diff(2.0)->isZero(1e-10));
	// Both sides of the break point agree up to the second derivative.
	for (std::size_t order = 0; order <= 2; ++order)
	{
		const Polynomial derivative = p.derivative(order);
		EXPECT_TRUE(derivative.leftJunctionPoint(0)->isApprox(*derivative.rightJunctionPoint(0), 1e-9)) << "order " << order;
	}
	// The output also carries the lengths themselves, so their rows of the Jacobian form an
	// identity block.
	EXPECT_TRUE(J.topLeftCorner(2, 2).isIdentity());

	Polynomial valueOnly(2, 4, 2);
	ASSERT_TRUE(spline.value(partition, valueOnly));
	EXPECT_EQ(valueOnly.constValues, p.constValues);
}

TEST(BSplineInterpolationTest, TwoPointsPerSubIntervalGiveTheBrokenLine)
{
	// With 2 points per sub-interval each piece is linear, so the spline is the broken line
	// through the waypoints.
	const BSplineInterpolation spline(threeWaypoints, 2);
	const IntervalPartitionXd partition(0.0, Eigen::Vector2d(0.7, 1.6));
	Polynomial p(2, 2, 2);
	DenseMatrix J(2 + 8, 2);
	DenseJacobianRef view(J);
	ASSERT_TRUE(spline.valueAndDifferential(partition, p, view));
	Eigen::VectorXd expected(8);
	// Per sub-interval the two endpoint values: (0,0),(1,2) for the first piece and (1,2),(3,1)
	// for the second.
	expected << 0, 0, 1, 2, 1, 2, 3, 1;
	EXPECT_TRUE(p.constValues.isApprox(expected, 1e-14));
	// The broken line does not depend on the lengths, so every coefficient row of the Jacobian is
	// zero.
	EXPECT_TRUE(J.bottomRows(8).isZero());
}

TEST(BSplineInterpolationTest, UnusableLengthsAreRefusedInsteadOfReusingTheLastSystem)
{
	const BSplineInterpolation spline(threeWaypoints, 4);
	Polynomial p(2, 4, 2);
	ASSERT_TRUE(spline.value(IntervalPartitionXd(0.0, Eigen::Vector2d(1, 1)), p));
	const Polynomial before = p;
	// A very short length, NaN and infinity are each tried in both calls, which is why two
	// messages are expected per length.
	for (double length : {0.0005, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
	{
		SCOPED_TRACE(length);
		Log::ScopedCapture capture(Log::Debug);
		DenseMatrix J = DenseMatrix::Constant(18, 2, 5.0);
		DenseJacobianRef view(J);
		EXPECT_FALSE(spline.valueAndDifferential(IntervalPartitionXd(0.0, Eigen::Vector2d(1, length)), p, view));
		// On refusal the Jacobian is zeroed rather than left at the constant 5.
		EXPECT_TRUE(J.isZero());
		EXPECT_FALSE(spline.value(IntervalPartitionXd(0.0, Eigen::Vector2d(length, 1)), p));
		EXPECT_EQ(capture->countContaining("Cannot interpolate on the sub-interval lengths"), 2u);
		// p still holds the values from the successful call before the loop.
		EXPECT_EQ(p.constValues, before.constValues);
	}
	Log::ScopedCapture capture(Log::Debug);
	// Three waypoints give two sub-intervals, so a partition of three sub-intervals is refused.
	EXPECT_FALSE(spline.value(IntervalPartitionXd(0.0, 3.0, 3), p));
	EXPECT_EQ(capture->countContaining("Cannot interpolate on a partition of 3 sub-intervals"), 1u);
}

TEST(BSplineInterpolationTest, WaypointsOfDifferentLengthsAreReportedAndRefused)
{
	Log::ScopedCapture capture(Log::Debug);
	const std::vector<Eigen::VectorXd> mixed{Eigen::Vector2d(0, 0), Eigen::Vector3d(1, 2, 3), Eigen::Vector2d(3, 1)};
	EXPECT_THROW(BSplineInterpolation(mixed, 4), std::invalid_argument);
	EXPECT_TRUE(capture->contains(
		Log::Error, "", "All waypoints must have the same dimension. Waypoint at index  as 3is didfernt from front 2"));
	// An empty list, a single waypoint and one point per sub-interval are each rejected at
	// construction.
	EXPECT_THROW(BSplineInterpolation(std::vector<Eigen::VectorXd>{}, 4), std::invalid_argument);
	EXPECT_THROW(BSplineInterpolation(std::vector<Eigen::VectorXd>{Eigen::Vector2d(1, 1)}, 4), std::invalid_argument);
	EXPECT_THROW(BSplineInterpolation(threeWaypoints, 1), std::invalid_argument);
}

TEST(BSplineInterpolationTest, FreeWaypointColumnOfTheBrokenLine)
{
	// Three 1-D waypoints with index 0 fixed to 1 and index 2 fixed to 4 leave only index 1 free.
	// The domain is 2 lengths + 1 free coordinate = 3, and the codomain is 2 lengths + 2
	// sub-intervals × 2 points = 6.
	const BSplineInterpolationWithVariableWaypoints spline(
		3, {{0, Eigen::VectorXd::Constant(1, 1.0)}, {2, Eigen::VectorXd::Constant(1, 4.0)}}, 2);
	EXPECT_EQ(spline.freeWaypoints(), std::vector<std::uint64_t>{1});
	EXPECT_EQ(spline.domainDimension(), 3);
	EXPECT_EQ(spline.codomainDimension(), 6);

	const IntervalPartitionXd partition(0.0, Eigen::Vector2d(1, 2));
	const Eigen::VectorXd free = Eigen::VectorXd::Constant(1, 2.0);
	const Argument x(std::cref(partition), FreeWaypoints{free});
	Polynomial p(2, 2, 1);
	DenseMatrix J(6, 3);
	DenseJacobianRef view(J);
	ASSERT_TRUE(spline.valueAndDifferential(x, p, view));
	// The broken line through 1, 2, 4 is stored per sub-interval as (1,2) and (2,4).
	EXPECT_TRUE(p.constValues.isApprox(Eigen::Vector4d(1, 2, 2, 4)));
	Eigen::VectorXd column(6);
	column << 0, 0, 0, 1, 1, 0;
	// The free value appears as the end of the first piece and the start of the second, rows 3 and
	// 4, each with derivative 1.
	EXPECT_TRUE(J.col(2).isApprox(column, 1e-14));
	EXPECT_TRUE(J.topLeftCorner(2, 2).isIdentity());
}

TEST(BSplineInterpolationTest, FreeWaypointsGiveTheSameSplineAsFixedOnes)
{
	const std::vector<Eigen::VectorXd> waypoints{
		Eigen::Vector2d(0, 0), Eigen::Vector2d(1, 2), Eigen::Vector2d(3, 1), Eigen::Vector2d(2, -1)};
	// Four waypoints with both ends fixed and the middle two free; the reference gets all four as
	// fixed, so both must produce the same coefficients.
	const BSplineInterpolationWithVariableWaypoints spline(4, {{0, waypoints[0]}, {3, waypoints[3]}}, 4);
	const BSplineInterpolation reference(waypoints, 4);
	const IntervalPartitionXd partition(0.0, Eigen::Vector3d(0.8, 1.4, 0.6));
	Polynomial expected(3, 4, 2);
	ASSERT_TRUE(reference.value(partition, expected));

	// An evaluation at other waypoints first must leave nothing behind.
	const Eigen::VectorXd other = Eigen::Vector2d(9, 9);
	Polynomial p(3, 4, 2);
	ASSERT_TRUE(spline.value(Argument(std::cref(partition), FreeWaypoints{other, other}), p));
	// Sized from the spline: 3 lengths + 2 free × 2 coordinates = 7 columns, and 3 + 3 × 4 × 2 =
	// 27 rows.
	DenseMatrix J(spline.codomainDimension(), spline.domainDimension());
	DenseJacobianRef view(J);
	ASSERT_TRUE(spline.valueAndDifferential(Argument(std::cref(partition), FreeWaypoints{waypoints[1], waypoints[2]}), p, view));
	EXPECT_TRUE(p.constValues.isApprox(expected.constValues, 1e-12));
	ASSERT_TRUE(spline.value(Argument(std::cref(partition), FreeWaypoints{waypoints[1], waypoints[2]}), p));
	EXPECT_TRUE(p.constValues.isApprox(expected.constValues, 1e-12));
}

TEST(BSplineInterpolationTest, WrongNumberOfFreeWaypointsIsRefused)
{
	const BSplineInterpolationWithVariableWaypoints spline(
		3, {{0, Eigen::VectorXd::Constant(1, 1.0)}, {2, Eigen::VectorXd::Constant(1, 4.0)}}, 2);
	const IntervalPartitionXd partition(0.0, Eigen::Vector2d(1, 2));
	const Eigen::VectorXd free = Eigen::VectorXd::Constant(1, 2.0);
	// Two free waypoints are passed where the spline expects one.
	const Argument twoFree(std::cref(partition), FreeWaypoints{free, free});
	Log::ScopedCapture capture(Log::Debug);
	Polynomial p(2, 2, 1);
	EXPECT_FALSE(spline.value(twoFree, p));
	DenseMatrix J = DenseMatrix::Constant(6, 3, 5.0);
	DenseJacobianRef view(J);
	EXPECT_FALSE(spline.valueAndDifferential(twoFree, p, view));
	EXPECT_TRUE(J.isZero());
	// Each of the two refused calls logs one error.
	EXPECT_EQ(capture->texts(Log::Error, "").size(), 2u);
	EXPECT_TRUE(capture->contains(Log::Error, "", "The number of variable waypoints is not correct"));
}

TEST(BSplineInterpolationTest, FixedWaypointsThatCannotBePlacedAreRefused)
{
	const Eigen::VectorXd one = Eigen::VectorXd::Constant(1, 1.0);
	using Fixed = BSplineInterpolationWithVariableWaypoints::FixedWaypoints;
	// In order: index 3 is past the last of three waypoints, index 1 is fixed twice, nothing is
	// fixed, and a 2-D fixed waypoint is mixed with a 1-D one.
	for (const Fixed& fixed : {Fixed{{3, one}}, Fixed{{1, one}, {1, one}}, Fixed{}, Fixed{{0, one}, {2, Eigen::Vector2d(1, 1)}}})
	{
		EXPECT_THROW(BSplineInterpolationWithVariableWaypoints(3, fixed, 4), std::invalid_argument);
	}
	// A single waypoint is refused even when it is fixed.
	EXPECT_THROW(BSplineInterpolationWithVariableWaypoints(1, Fixed{{0, one}}, 4), std::invalid_argument);
}
