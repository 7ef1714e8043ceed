/*
 * Tests Polynomial, which stores values at a fixed set of points in each sub-interval of a
 * partition, together with its scalar form MPolynomial<double> and PolynomialSampler. It covers
 * the point layout and its accessors, evaluation, derivatives and derivative polynomials, and the
 * rule that a break point belongs to the sub-interval on its left. It also covers projection to
 * another count of points, copies, moves and assignment, cursors, and a sampler that must match
 * Polynomial bit for bit.
 */
#include <gtest/gtest.h>

#include "Host/Core/Log.h"
#include "Source/MotionPlanning/MPolynomial.h"
#include "Source/MotionPlanning/Polynomial.h"
#include "Source/MotionPlanning/PolynomialSampler.h"

#include <cstdlib>
#include <vector>

using namespace Kestrova;
using namespace Kestrova::Robotics::MotionPlanning;

namespace {

// (t, t^2) on [0, 4] cut into two sub-intervals of length 2, three points each.
Polynomial parabola()
{
	return Polynomial::fromFunction(IntervalPartitionXd(0, 4, 2), 3, 2, [](double t) { return Eigen::Vector2d(t, t * t); });
}

}  // namespace

TEST(PolynomialTest, ZeroPolynomialOnTheCanonicalPartition)
{
	// Two sub-intervals of length 2 cover [0, 4]. Three points per sub-interval sit at both ends
	// and the middle, so the break point 2 is stored twice.
	const Polynomial p(2, 3, 1);
	EXPECT_EQ(p.interval().rightLimit(), 4.0);
	EXPECT_EQ(p.constValues, Eigen::VectorXd::Zero(6));
	Eigen::VectorXd times(6);
	times << 0, 1, 2, 2, 3, 4;
	EXPECT_EQ(p.domainPoints(), times);
	// The waypoints are the break points 0, 2 and 4.
	EXPECT_EQ(p.waypoints().size(), 3u);
	Eigen::VectorXd flat = Eigen::VectorXd::Zero(8);
	flat.head(2) << 2, 2;
	// The lengths (2, 2) come before the 6 values, giving 8 entries.
	EXPECT_EQ(p.intervalPartitionAndValues(), flat);
	// The degree is one less than the count of points per sub-interval.
	EXPECT_EQ(p.degree(), 2u);
}

TEST(PolynomialTest, ValueDerivativeAndDerivativePolynomialOfTheWorkedExample)
{
	const Polynomial p = parabola();
	EXPECT_TRUE(p.value(1.5)->isApprox(Eigen::Vector2d(1.5, 2.25), 1e-14));
	// At 1.5 the slope of (t, t²) is (1, 3).
	EXPECT_TRUE(p.diff(1.5)->isApprox(Eigen::Vector2d(1, 3), 1e-14));
	EXPECT_TRUE(p.value(4)->isApprox(Eigen::Vector2d(4, 16), 1e-14));
	// Times just outside [0, 4] give an empty result.
	EXPECT_FALSE(p.value(4.1));
	EXPECT_FALSE(p.diff(-0.1));

	const Polynomial first = p.derivative(1);
	const Eigen::VectorXd times = p.domainPoints();
	for (Eigen::Index k = 0; k < times.size(); ++k)
	{
		EXPECT_NEAR((*first.point(k))[0], 1.0, 1e-13);
		EXPECT_NEAR((*first.point(k))[1], 2.0 * times[k], 1e-13);
	}
	// The third derivative of a degree-2 piece vanishes, and order 0 returns the values unchanged.
	EXPECT_LT(p.derivative(3).constValues.cwiseAbs().maxCoeff(), 1e-12);
	EXPECT_EQ(p.derivative(0).constValues, p.constValues);
}

TEST(PolynomialTest, BreakPointUsesTheLeftSubInterval)
{
	Polynomial p = parabola();
	(*p.rightJunctionPoint(0))[1] = 100;
	EXPECT_TRUE(p.value(2)->isApprox(Eigen::Vector2d(2, 4)));
	EXPECT_EQ((*p.rightJunctionPoint(0))[1], 100.0);
	// With two sub-intervals, leftJunctionPoint(1) is the last stored point.
	EXPECT_EQ(*p.leftJunctionPoint(1), p.finalPoint());
}

TEST(PolynomialTest, AccessorsOutOfRangeWarnWithTheirTexts)
{
	Polynomial p = parabola();
	Log::ScopedCapture capture(Log::Debug);
	// Out-of-range accessors return empty and log warnings. The texts are matched verbatim, so any
	// rewording breaks these checks.
	EXPECT_FALSE(p.point(6));
	EXPECT_TRUE(capture->contains(Log::Warning, "", "Polynomial::point, cannot access to index 6"));
	EXPECT_FALSE(p.rightJunctionPoint(1));
	EXPECT_TRUE(capture->contains(Log::Warning, "", "Cannot access to the left junction point 1"));
	EXPECT_FALSE(p.pointInInterval(3, 0));
	EXPECT_TRUE(capture->contains(Log::Warning, "", "Cannot access to the left junction point 3at interval 0"));
	EXPECT_FALSE(p.intervalSegment(2));
	EXPECT_TRUE(capture->contains(Log::Warning, "", "Cannot access to  interval 2"));
	EXPECT_FALSE(p.coordinateGLPointsInInterval(2, 0));
	EXPECT_TRUE(capture->contains(Log::Warning, "", "Cannot access to coordiate 2 dimension is 2"));
	// In sub-interval 1, coordinate 1 holds t² at the points 2, 3 and 4, so the third value is 16.
	EXPECT_EQ((*p.coordinateGLPointsInInterval(1, 1))[2], 16.0);
}

TEST(PolynomialTest, ProjectionToMorePointsKeepsTheFunctionAndBackRestoresTheValues)
{
	const Polynomial p = parabola();
	// Five points hold the parabola exactly, so values agree everywhere, and projecting back
	// restores the stored values.
	const Polynomial finer = projectOnPolynomialsOfOtherNglp(p, 5);
	EXPECT_EQ(finer.numberOfGLPoints(), 5u);
	for (double t : {0.0, 0.3, 1.7, 2.0, 2.5, 3.9, 4.0})
	{
		EXPECT_TRUE(finer.value(t)->isApprox(*p.value(t), 1e-13));
	}
	EXPECT_TRUE(projectOnPolynomialsOfOtherNglp(finer, 3).constValues.isApprox(p.constValues, 1e-13));
}

TEST(PolynomialTest, ComparisonCopiesAndAssignment)
{
	const Polynomial p = parabola();
	Polynomial copy = p;
	EXPECT_TRUE(p.isApproxPol(copy, 1e-12));
	// The copy is deep, so changing its partition leaves p alone.
	copy.intervalPartition().subIntervalLengths[1] = 3;
	EXPECT_FALSE(p.isApproxPol(copy, 0.1));

	Polynomial target(1, 2, 1);
	// 3 × 4 × 6 = 72 values, and both views resize with the assignment.
	target = Polynomial::random(3, 4, 6);
	EXPECT_EQ(target.codomainDimension(), 6u);
	EXPECT_EQ(target.values.size(), 72);
	EXPECT_EQ(target.constValues.size(), 72);
	EXPECT_LE(target.constValues.cwiseAbs().maxCoeff(), 1.0);

	Polynomial moved(std::move(copy));
	EXPECT_EQ(moved.constValues.size(), 12);
	// 2 × 3 × 2 = 12 values move, and the source is left empty.
	EXPECT_EQ(copy.values.size(), 0);
}

TEST(PolynomialTest, CursorsWalkThePoints)
{
	Polynomial p = Polynomial::constant(IntervalPartitionXd(0, 2, 2), 3, 2, Eigen::Vector2d(1, -1));
	EXPECT_EQ(p.end() - p.begin(), 6);
	int count = 0;
	for (auto it = p.begin(); it != p.end(); ++it, ++count)
	{
		EXPECT_EQ(*it, Eigen::Vector2d(1, -1));
	}
	EXPECT_EQ(count, 6);
	// Indexing a cursor gives a writable reference into the stored points.
	p.begin()[2][0] = 5;
	EXPECT_EQ((*p.point(2))[0], 5.0);
	EXPECT_TRUE(p.begin() < p.end());
}

TEST(PolynomialTest, ScalarPolynomialAccessors)
{
	MPolynomial<double> p(2, 3);
	// Sub-interval 0 holds 0, 1, 2 and sub-interval 1 holds 3, 4, 5, so the junction accessors
	// pick 2 and 3.
	p.values << 0, 1, 2, 3, 4, 5;
	EXPECT_EQ(p.initialPoint(), 0.0);
	EXPECT_EQ(p.finalPoint(), 5.0);
	EXPECT_EQ(*p.leftJunctionPoint(0), 2.0);
	EXPECT_EQ(*p.rightJunctionPoint(0), 3.0);
	EXPECT_EQ(*std::as_const(p).pointInInterval(1, 1), 4.0);
	// point returns a wrapper, and the write goes through get() into storage.
	p.point(1)->get() = 7;
	EXPECT_EQ(p.constValues[1], 7.0);
	Log::ScopedCapture capture(Log::Debug);
	EXPECT_FALSE(p.rightJunctionPoint(1));
}

TEST(PolynomialTest, SamplerAgreesWithValueEverywhereIncludingBreakPoints)
{
	const IntervalPartitionXd partition = IntervalPartitionXd::random(-1, 0.7, 40);
	const Polynomial p = Polynomial::random(partition, 5, 3);
	const PolynomialSampler sampler(p);
	// The times are 997 evenly spaced points, every break point, points just past each limit
	// (5e-11 still found, 1e-6 not) and 200 random points.
	std::vector<double> times = partition.interval().linSpaceN(997);
	const Eigen::VectorXd breaks = partition.breakPoints();
	times.insert(times.end(), breaks.data(), breaks.data() + breaks.size());
	times.push_back(partition.interval().rightLimit() + 5e-11);
	times.push_back(partition.interval().rightLimit() + 1e-6);
	times.push_back(partition.interval().leftLimit() - 1e-6);
	for (int i = 0; i < 200; ++i)
	{
		times.push_back(partition.interval().randomPoint());
	}
	Eigen::VectorXd sampled(3), expected(3), sampledDiff(3), expectedDiff(3);
	for (double t : times)
	{
		SCOPED_TRACE(t);
		const bool found = p.valueAndDiff(t, expected, expectedDiff);
		ASSERT_EQ(sampler.valueAndDiff(t, sampled, sampledDiff), found);
		if (found)
		{
			// The sampler must match Polynomial exactly, not approximately, and must pick the same
			// sub-interval and canonical value.
			EXPECT_EQ(sampled, expected);
			EXPECT_EQ(sampledDiff, expectedDiff);
			EXPECT_EQ(sampler.indexAndCanonicValue(t), partition.indexAndCanonicValue(t));
		}
	}
}
