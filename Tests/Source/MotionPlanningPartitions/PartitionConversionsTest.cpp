/*
 * Tests the functions that turn an optimizer's flat variable vector into an interval partition and
 * free waypoints, and back again. Interval::Length sums the lengths. VectorToIntervalPartition
 * writes the lengths into a partition and keeps its start.
 * VectorToIntervalPartitionAndWaypointsVector splits the vector into lengths followed by the free
 * waypoints, writing through views into caller storage. A composition chains that conversion, the
 * projection back onto the partition and Length, and its chained Jacobian must keep only the
 * length columns.
 */
#include <gtest/gtest.h>

#include "Host/Core/Log.h"
#include "Source/MotionPlanning/Optimization/AbstractFunctionComposition.h"
#include "Source/MotionPlanning/Optimization/Interval/Length.h"
#include "Source/MotionPlanning/Optimization/Interval/VectorToIntervalPartition.h"
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/PartitionAndWaypointsConversions.h"

#include <stdexcept>
#include <tuple>
#include <vector>

using namespace Kestrova;
using namespace Kestrova::Robotics::MotionPlanning;
using namespace Kestrova::Robotics::MotionPlanning::Optimization;
using namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition;

namespace {

using WaypointViews = std::vector<Eigen::Ref<Eigen::VectorXd>>;
using PairViews = std::tuple<std::reference_wrapper<IntervalPartitionXd>, WaypointViews>;

WaypointViews viewsOf(std::vector<Eigen::VectorXd>& waypoints)
{
	// The views refer to the caller's vectors, so outputs land there; the vector must outlive the
	// views and not be resized meanwhile.
	return WaypointViews(waypoints.begin(), waypoints.end());
}

}  // namespace

TEST(PartitionOperatorsTest, LengthSumsTheStoredLengths)
{
	const Interval::Length length(3);
	double total = 0.0;
	DenseMatrix J = DenseMatrix::Zero(1, 3);
	DenseJacobianRef view(J);
	ASSERT_TRUE(length.valueAndDifferential(IntervalPartitionXd(0.0, Eigen::Vector3d(0.5, 1.5, 2)), total, view));
	EXPECT_DOUBLE_EQ(total, 4.0);
	// Each length enters the sum with coefficient 1.
	EXPECT_EQ(J, DenseMatrix::Ones(1, 3));
}

TEST(PartitionOperatorsTest, VectorToIntervalPartitionKeepsTheStart)
{
	const Interval::VectorToIntervalPartition toPartition(3);
	// The buffer comes from the function itself, so it holds a partition of the matching size.
	Any buffer = toPartition.codomainBufferImpl();
	IntervalPartitionXd& out = *buffer.valuePointer<IntervalPartitionXd>();
	DenseMatrix J = DenseMatrix::Constant(3, 3, 5.0);
	DenseJacobianRef view(J);
	ASSERT_TRUE(toPartition.valueAndDifferential(Eigen::Vector3d(1, 2, 0), out, view));
	EXPECT_EQ(out.constSubIntervalLengths, Eigen::Vector3d(1, 2, 0));
	EXPECT_DOUBLE_EQ(out.interval().leftLimit(), 0.0);
	// The start 0 is kept and the end is 0 + 1 + 2 + 0 = 3; a zero length is accepted.
	EXPECT_DOUBLE_EQ(out.interval().rightLimit(), 3.0);
	EXPECT_TRUE(J.isIdentity());

	IntervalPartitionXd shifted(5.0, 4.0, 2);
	ASSERT_TRUE(Interval::VectorToIntervalPartition(2).value(Eigen::Vector2d(1, 1), shifted));
	EXPECT_DOUBLE_EQ(shifted.interval().leftLimit(), 5.0);
	// Start 5 is kept, so the end is 5 + 1 + 1 = 7.
	EXPECT_DOUBLE_EQ(shifted.interval().rightLimit(), 7.0);
}

TEST(PartitionAndWaypointsConversionsTest, VariablesBecomePartitionAndFreeWaypoints)
{
	struct Case
	{
		std::uint64_t nFixed;
		std::size_t nFree;
	};
	// 3 sub-intervals: 4 waypoints, of which none, two or all are fixed.
	for (const Case& c : {Case{0, 4}, Case{2, 2}, Case{4, 0}})
	{
		SCOPED_TRACE(c.nFixed);
		// Three sub-intervals give 4 waypoints of dimension 2, of which 4 − nFixed are free.
		const VectorToIntervalPartitionAndWaypointsVector toPair(3, c.nFixed, 2);
		// For example, with 2 fixed: 3 lengths + 2 free × 2 coordinates = 7 variables.
		const int variables = static_cast<int>(3 + 2 * c.nFree);
		EXPECT_EQ(toPair.domainDimension(), variables);
		EXPECT_EQ(toPair.codomainDimension(), variables);
		// x = 1, 2, …, so the first three entries give the lengths (1, 2, 3).
		const Eigen::VectorXd x = Eigen::VectorXd::LinSpaced(variables, 1, variables);

		IntervalPartitionXd partition(5.0, 3.0, 3);
		std::vector<Eigen::VectorXd> waypoints(c.nFree, Eigen::VectorXd::Zero(2));
		PairViews out(std::ref(partition), viewsOf(waypoints));
		DenseMatrix J = DenseMatrix::Constant(variables, variables, 5.0);
		DenseJacobianRef view(J);
		ASSERT_TRUE(toPair.valueAndDifferential(x, out, view));
		EXPECT_EQ(partition.constSubIntervalLengths, Eigen::Vector3d(1, 2, 3));
		EXPECT_DOUBLE_EQ(partition.interval().leftLimit(), 5.0);
		// The end is the kept start 5 plus 1 + 2 + 3 = 11.
		EXPECT_DOUBLE_EQ(partition.interval().rightLimit(), 11.0);
		for (std::size_t j = 0; j < c.nFree; ++j)
		{
			// Free waypoint j is the 2 entries after the lengths at offset 3 + 2j.
			EXPECT_EQ(waypoints[j], x.segment(3 + 2 * static_cast<Eigen::Index>(j), 2));
		}
		// The conversion only redistributes entries, so its Jacobian is the identity.
		EXPECT_TRUE(J.isIdentity());
	}
	// Five fixed waypoints exceed the 4 that 3 sub-intervals have.
	EXPECT_THROW(VectorToIntervalPartitionAndWaypointsVector(3, 5, 2), std::invalid_argument);
	EXPECT_THROW(TupleIntervalPartitionWaypointsToIntervalPartition(3, 5, 2), std::invalid_argument);
}

TEST(PartitionAndWaypointsConversionsTest, WrongNumberOfWaypointsIsRefused)
{
	// Two sub-intervals, one fixed 1-D waypoint: 3 waypoints, 2 of them free, but only one output
	// view is given.
	const VectorToIntervalPartitionAndWaypointsVector toPair(2, 1, 1);
	IntervalPartitionXd partition(0.0, 2.0, 2);
	std::vector<Eigen::VectorXd> waypoints(1, Eigen::VectorXd::Zero(1));
	PairViews out(std::ref(partition), viewsOf(waypoints));
	Log::ScopedCapture capture(Log::Debug);
	EXPECT_FALSE(toPair.value(Eigen::Vector4d(1, 1, 1, 1), out));
	DenseMatrix J(4, 4);
	DenseJacobianRef view(J);
	EXPECT_FALSE(toPair.valueAndDifferential(Eigen::Vector4d(1, 1, 1, 1), out, view));
	EXPECT_EQ(capture->texts(Log::Error, ""),
		(std::vector<std::string>{
			"The number of variable waypoints is not correct", "The number of variable waypoints is not correct"}));
}

TEST(PartitionAndWaypointsConversionsTest, ProjectionOntoThePartitionAfterTheConversion)
{
	auto composition = std::make_unique<AbstractFunctionComposition<Eigen::VectorXd, double>>();
	composition->push_back(std::make_unique<VectorToIntervalPartitionAndWaypointsVector>(3, 2, 2));
	composition->push_back(std::make_unique<TupleIntervalPartitionWaypointsToIntervalPartition>(3, 2, 2));
	composition->push_back(std::make_unique<Interval::Length>(3));
	Eigen::VectorXd x(7);
	x << 1, 2, 3, 4, 5, 6, 7;
	double y = 0.0;
	DenseMatrix J(1, 7);
	// y = 1 + 2 + 3 = 6; the 4 waypoint coordinates do not affect the length, so only the first
	// three columns are 1.
	ASSERT_TRUE(composition->valueAndDifferential(x.data(), 7, y, J.data()));
	EXPECT_DOUBLE_EQ(y, 6.0);
	DenseMatrix expected = DenseMatrix::Zero(1, 7);
	expected.leftCols(3).setOnes();
	EXPECT_EQ(J, expected);

	const TupleIntervalPartitionWaypointsToIntervalPartition toPartition(3, 2, 2);
	std::tuple<IntervalPartitionXd, std::vector<Eigen::VectorXd>> pair(IntervalPartitionXd(0.0, Eigen::Vector3d(1, 2, 3)), {});
	IntervalPartitionXd out(0.0, 3.0, 3);
	DenseMatrix JPair(3, 7);
	DenseJacobianRef view(JPair);
	const std::vector<Eigen::Ref<const Eigen::VectorXd>> noWaypoints;
	// Only the partition is passed, with an empty waypoint list, which this call accepts.
	ASSERT_TRUE(toPartition.valueAndDifferential(std::make_tuple(std::cref(std::get<0>(pair)), noWaypoints), out, view));
	EXPECT_EQ(out.constSubIntervalLengths, Eigen::Vector3d(1, 2, 3));
	DenseMatrix identityBlock = DenseMatrix::Zero(3, 7);
	identityBlock.leftCols(3).setIdentity();
	// The lengths pass straight through, and the 4 waypoint columns stay zero.
	EXPECT_EQ(JPair, identityBlock);
}
