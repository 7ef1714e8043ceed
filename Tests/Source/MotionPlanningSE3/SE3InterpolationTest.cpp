/*
 * Checks the pose interpolators, which chart poses to six coordinates, interpolate those and map
 * back. The cases are: fewer than two poses, broken lines between two poses, a C2 spline on a
 * partition proportional to coordinate distance, and a logged failure. Helpers build poses turned
 * about z and chart them.
 */
#include <gtest/gtest.h>

#include "Host/Core/Log.h"
#include "Source/MotionPlanning/SE3Interpolation.h"

using namespace Kestrova;
using namespace Kestrova::Robotics::MotionPlanning;

namespace {

Eigen::Isometry3d pose(const Eigen::Vector3d& t, double angleZ)
{
	Eigen::Isometry3d T = Eigen::Isometry3d::Identity();
	T.linear() = Eigen::AngleAxisd(angleZ, Eigen::Vector3d::UnitZ()).toRotationMatrix();
	T.translation() = t;
	return T;
}

// The chart's result is ignored; it is only called on poses turned well below half a turn.
Eigen::VectorXd chartCoordinates(const Eigen::Isometry3d& T)
{
	Eigen::VectorXd x(6);
	SE3::chart(T, x);
	return x;
}

}  // namespace

TEST(SE3InterpolationTest, FewerThanTwoPosesGiveNothingQuietly)
{
	Log::ScopedCapture capture;
	for (const SE3::Poses& poses : {SE3::Poses{}, SE3::Poses{Eigen::Isometry3d::Identity()}})
	{
		// Each of the four builders returns nothing for zero or one pose.
		EXPECT_FALSE(SE3::toCoordinates(poses));
		EXPECT_FALSE(SE3::brokenLines(poses));
		EXPECT_FALSE(SE3::subOptimalC2BSpline(poses));
		EXPECT_FALSE(SE3::subOptimalC4BSpline(poses));
	}
	const SE3::Poses two{pose({0, 0, 0}, 0), pose({1, 0, 0}, 0.3)};
	// The on-chart optimal variants give nothing even for two poses, and none of these calls logs
	// anything.
	EXPECT_FALSE(SE3::optimalC2MinVelOnChart(two));
	EXPECT_FALSE(SE3::optimalC4MinVelJerkOnChart(two, 1.0));
	EXPECT_TRUE(capture->records().empty());
}

TEST(SE3InterpolationTest, BrokenLinesMeetsTheMeanOfTheCoordinatesHalfway)
{
	const Eigen::Isometry3d a = pose({0, 0, 0}, 0.2);
	const Eigen::Isometry3d b = pose({1, -2, 0.5}, 1.4);
	// The two poses are placed at times 0 and 2, so time 1 lies halfway along a line in chart
	// coordinates.
	const auto p = SE3::brokenLines({a, b});
	ASSERT_TRUE(p);
	Eigen::Isometry3d T;
	ASSERT_TRUE(p->value(0.0, T));
	EXPECT_LT((T.matrix() - a.matrix()).norm(), 1e-12);
	ASSERT_TRUE(p->value(2.0, T));
	EXPECT_LT((T.matrix() - b.matrix()).norm(), 1e-12);
	ASSERT_TRUE(p->value(1.0, T));
	EXPECT_LT((chartCoordinates(T) - 0.5 * (chartCoordinates(a) + chartCoordinates(b))).norm(), 1e-12);
}

// Coordinate distances 1.5 and 0.5 (translation and rotation angle count alike):
// sub-intervals [0, 3] and [3, 4]; the C2 spline passes through the poses at the
// nodes and starts and ends at rest.
TEST(SE3InterpolationTest, C2SplineOnTheDistanceProportionalPartition)
{
	const SE3::Poses poses{pose({0, 0, 0}, 0), pose({1.5, 0, 0}, 0), pose({1.5, 0, 0}, 0.5)};
	const auto p = SE3::subOptimalC2BSpline(poses);
	ASSERT_TRUE(p);
	EXPECT_LT((p->coordinates.domainBreakPoints() - Eigen::Vector3d(0, 3, 4)).norm(), 1e-12);
	Eigen::Isometry3d T;
	for (const auto& [t, expected] : {std::pair{0.0, poses[0]}, std::pair{3.0, poses[1]}, std::pair{4.0, poses[2]}})
	{
		ASSERT_TRUE(p->value(t, T));
		EXPECT_LT((T.matrix() - expected.matrix()).norm(), 1e-12) << t;
	}
	EXPECT_LT(p->coordinates.diff(0.0)->norm(), 1e-12);
	EXPECT_LT(p->coordinates.diff(4.0)->norm(), 1e-12);
	// The C4 variant also accepts the same three poses.
	EXPECT_TRUE(SE3::subOptimalC4BSpline(poses));
}

TEST(SE3InterpolationTest, FailedCoordinateInterpolationIsReported)
{
	Log::ScopedCapture capture;
	// The middle two poses coincide, so their coordinate distance is zero and the partition would
	// have an empty sub-interval. The spline is refused, and the log points at the broken-lines
	// step.
	EXPECT_FALSE(SE3::subOptimalC2BSpline({pose({0, 0, 0}, 0), pose({1, 0, 0}, 0), pose({1, 0, 0}, 0), pose({2, 0, 0}, 0)}));
	EXPECT_TRUE(capture->contains(Log::Error, "", "Failed to compute broken lines"));
}
