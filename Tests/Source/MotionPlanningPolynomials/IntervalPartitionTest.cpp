/*
 * Tests Interval and IntervalPartitionXd. It checks how an interval orders its limits and rejects
 * its own endpoints, and how it samples points by step or by count. It checks how a partition
 * finds the sub-interval that holds a time and the time's canonical value in [-1, 1], and how
 * partitions are built, densified, scaled and compared. It also checks that the length views
 * follow the storage through copies, moves and assignments.
 */
#include <gtest/gtest.h>

#include "Source/MotionPlanning/IntervalPartitionXd.h"

#include <cmath>
#include <stdexcept>
#include <vector>

using namespace Kestrova::Robotics::MotionPlanning;

TEST(IntervalTest, SignedLengthOrdersTheLimitsAndContainsIsStrict)
{
	// The arguments are a start and a signed length, so 2 and -3 span [-1, 2], and the limits come
	// back in ascending order.
	const Interval backwards(2, -3);
	EXPECT_EQ(backwards.leftLimit(), -1.0);
	EXPECT_EQ(backwards.rightLimit(), 2.0);
	const Interval empty(2, 0);
	EXPECT_EQ(empty.length(), 0.0);
	// contains rejects both limits and accepts only interior points.
	EXPECT_FALSE(backwards.contains(-1.0));
	EXPECT_FALSE(backwards.contains(2.0));
	EXPECT_TRUE(backwards.contains(0.0));
}

TEST(IntervalTest, LinSpaceSamples)
{
	const Interval unit(0, 1);
	EXPECT_EQ(unit.linSpaceStep(0.5), (std::vector<double>{0, 0.5, 1}));
	// Steps accumulate, so the third sample is 0.8999999999999999 rather than 0.9, and the right
	// limit 1 is appended even though it is not a multiple of the step.
	EXPECT_EQ(unit.linSpaceStep(0.3), (std::vector<double>{0, 0.3, 0.6, 0.8999999999999999, 1}));
	const std::vector<double> fine = unit.linSpaceStep(0.01);
	ASSERT_EQ(fine.size(), 101u);
	EXPECT_EQ(fine.back(), 1.0);
	// A zero-length interval yields its single point.
	EXPECT_EQ(Interval(3, 0).linSpaceStep(0.1), std::vector<double>{3.0});
	EXPECT_TRUE(unit.linSpaceStep(0).empty());
	// A zero step and a step that would need about 1e39 samples both give an empty vector.
	EXPECT_TRUE(Interval(0, 1e30).linSpaceStep(1e-9).empty());
	// linSpaceN needs at least two points; with 3 it gives both limits and the midpoint.
	EXPECT_TRUE(unit.linSpaceN(1).empty());
	EXPECT_TRUE(unit.linSpaceN(0).empty());
	EXPECT_EQ(unit.linSpaceN(3), (std::vector<double>{0, 0.5, 1}));
}

TEST(IntervalPartitionTest, IndexAndCanonicValueOnTwoSubIntervals)
{
	// Two sub-intervals of length 2. Each maps onto [-1, 1], so t = 3 is the midpoint of
	// sub-interval 1 (s = 0), and the break point 2 belongs to sub-interval 0 with s = 1.
	const IntervalPartitionXd partition(0, 4, 2);
	struct Case
	{
		double t;
		bool found;
		double s;
		std::size_t index;
	};
	// Small overshoots are tolerated: 4 + 5e-11 and -1e-17 are still found, while 4 + 1e-9 and
	// -1e-9 are not.
	const std::vector<Case> cases{{0, true, -1, 0}, {1, true, 0, 0}, {2, true, 1, 0}, {3, true, 0, 1}, {4, true, 1, 1},
		{4 + 5e-11, true, 1, 1}, {4 + 1e-9, false, 0, 0}, {-1e-9, false, 0, 0}, {-1e-17, true, -1, 0}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.t);
		const auto result = partition.indexAndCanonicValue(c.t);
		ASSERT_EQ(result.has_value(), c.found);
		if (c.found)
		{
			EXPECT_DOUBLE_EQ(result->first, c.s);
			EXPECT_EQ(result->second, c.index);
		}
	}
	// A partition with zero sub-intervals finds no time.
	EXPECT_FALSE(IntervalPartitionXd(0, 1, 0).indexAndCanonicValue(0).has_value());
}

TEST(IntervalPartitionTest, ConstructionAndQueries)
{
	// A length of -1 split in two gives lengths of -0.5 each and a left limit of -1, and
	// isConsistent reports false.
	const IntervalPartitionXd negative(0, -1, 2);
	EXPECT_EQ(negative.interval().leftLimit(), -1.0);
	EXPECT_EQ(negative.constSubIntervalLengths, Eigen::Vector2d(-0.5, -0.5));
	EXPECT_FALSE(negative.isConsistent());
	EXPECT_THROW(IntervalPartitionXd(0, 1, -1), std::length_error);

	// Break points are the start followed by running sums: 1, 1+1, 2+2, 4+3.
	const IntervalPartitionXd partition(1, Eigen::Vector3d(1, 2, 3));
	EXPECT_TRUE(partition.isConsistent());
	EXPECT_EQ(partition.breakPoints(), Eigen::Vector4d(1, 2, 4, 7));
	EXPECT_EQ(partition.subIntervalLength(2), 3.0);
	// Index 3 is past the last sub-interval, so both queries return an empty optional.
	EXPECT_FALSE(partition.subIntervalLength(3));
	EXPECT_FALSE(partition.randomInInterval(3));
	const double inSecond = *partition.randomInInterval(1);
	EXPECT_GE(inSecond, 2.0);
	EXPECT_LE(inSecond, 4.0);

	const IntervalPartitionXd random = IntervalPartitionXd::random(0, 2, 50);
	EXPECT_TRUE(random.isConsistent());
	EXPECT_GE(random.constSubIntervalLengths.minCoeff(), 0.2);
	EXPECT_LE(random.constSubIntervalLengths.maxCoeff(), 2.2);
	EXPECT_EQ(IntervalPartitionXd::equalSubintervals(3, 0.5, 0).interval().length(), 0.0);
}

TEST(IntervalPartitionTest, DensifyScaleAndCompare)
{
	const IntervalPartitionXd partition(0, Eigen::Vector2d(3, 6));
	// A factor of 1 leaves the partition unchanged. A factor of 3 splits each length into three
	// equal parts (3 becomes 1,1,1 and 6 becomes 2,2,2), so the total stays 9.
	EXPECT_TRUE(IntervalPartitionXd::densifyUniformly(partition, 1).isApprox(partition, 1e-15));
	const IntervalPartitionXd dense = IntervalPartitionXd::densifyUniformly(partition, 3);
	Eigen::VectorXd expected(6);
	expected << 1, 1, 1, 2, 2, 2;
	EXPECT_EQ(dense.constSubIntervalLengths, expected);
	EXPECT_EQ(dense.interval().rightLimit(), 9.0);

	IntervalPartitionXd scaled(0, Eigen::Vector2d(1, 3));
	// The start moves to 10 and the total length 4 is rescaled to 2, which halves every length: 1
	// and 3 become 0.5 and 1.5.
	scaled.scaleToInPlace(10, 2);
	EXPECT_EQ(scaled.interval().leftLimit(), 10.0);
	EXPECT_EQ(scaled.interval().rightLimit(), 12.0);
	EXPECT_EQ(scaled.constSubIntervalLengths, Eigen::Vector2d(0.5, 1.5));
	EXPECT_FALSE(scaled.isApprox(dense, 0.1));
}

TEST(IntervalPartitionTest, ViewsFollowTheStorageThroughCopiesMovesAndAssignments)
{
	IntervalPartitionXd target(0, 1, 1);
	{
		const IntervalPartitionXd source(0, 10, 5);
		// The source dies right after this assignment, so the checks below would catch views left
		// pointing into its storage.
		target = source;
	}
	EXPECT_EQ(target.size(), 5u);
	EXPECT_EQ(target.subIntervalLengths.size(), 5);
	EXPECT_EQ(target.constSubIntervalLengths, Eigen::VectorXd::Constant(5, 2.0));
	// A write through the mutable view shows up through subIntervalLength, so both views share one
	// storage.
	target.subIntervalLengths[0] = 7;
	EXPECT_EQ(*target.subIntervalLength(0), 7.0);

	IntervalPartitionXd moved(std::move(target));
	EXPECT_EQ(moved.constSubIntervalLengths[0], 7.0);
	// The moved-from partition reports size zero and an empty view.
	EXPECT_EQ(target.size(), 0u);
	EXPECT_EQ(target.subIntervalLengths.size(), 0);
	target = moved;
	EXPECT_EQ(target.size(), 5u);
	// Self-assignment keeps the value 7 written earlier.
	target = target;
	EXPECT_EQ(target.constSubIntervalLengths[0], 7.0);
}
