#include <gtest/gtest.h>

#include "Host/Core/Log.h"
#include "Source/MotionPlanning/PolynomialSE3.h"
#include "Source/MotionPlanning/SE3.h"
#include "Tests/Source/MotionPlanningSE3/SE3TestPoses.h"

#include <cmath>

using namespace Kestrova;
using namespace Kestrova::Robotics::MotionPlanning;

namespace {

using Kestrova::Testing::pose;

Eigen::Matrix<double, 6, 1> chartOf(const Eigen::Isometry3d& T, Eigen::MatrixXd* J = nullptr)
{
	Eigen::VectorXd x(6);
	if (J)
	{
		*J = Eigen::MatrixXd::Zero(6, 6);
		EXPECT_TRUE(SE3::chart(T, x, SE3::MatrixRef(*J)));
	}
	else
	{
		EXPECT_TRUE(SE3::chart(T, x));
	}
	return x;
}

}  // namespace

TEST(SE3ChartTest, IdentityAndWorkedExample)
{
	Eigen::MatrixXd J;
	EXPECT_EQ(chartOf(Eigen::Isometry3d::Identity(), &J), Eigen::VectorXd::Zero(6));
	EXPECT_EQ(J, Eigen::MatrixXd::Identity(6, 6));

	const Eigen::Isometry3d T = pose({1, 2, 3}, 0.5, Eigen::Vector3d::UnitZ());
	Eigen::Matrix<double, 6, 1> expected;
	expected << 1, 2, 3, 0, 0, 0.5;
	EXPECT_LT((chartOf(T) - expected).norm(), 1e-15);
	Eigen::Isometry3d back = Eigen::Isometry3d::Identity();
	ASSERT_TRUE(SE3::parametrization(expected, back));
	EXPECT_LT((back.matrix() - T.matrix()).norm(), 1e-15);
}

// For angles across the accepted range the two maps invert each other and so do
// the rotation blocks of their Jacobians; the translation blocks are identities.
TEST(SE3ChartTest, RoundTripAndInverseJacobians)
{
	const Eigen::Vector3d axis = Eigen::Vector3d(0.3, -0.8, 0.5).normalized();
	for (double angle : {2e-6, 1e-3, 0.7, 1.9, 2.8, 3.09})
	{
		const Eigen::Isometry3d T = pose({-4, 0.5, 7}, angle, axis);
		Eigen::MatrixXd chartJ;
		const Eigen::Matrix<double, 6, 1> x = chartOf(T, &chartJ);
		EXPECT_NEAR(x.tail<3>().norm(), angle, 1e-12) << angle;

		Eigen::Isometry3d back = Eigen::Isometry3d::Identity();
		Eigen::MatrixXd parametrizationJ = Eigen::MatrixXd::Zero(6, 6);
		ASSERT_TRUE(SE3::parametrization(x, back, SE3::MatrixRef(parametrizationJ))) << angle;
		EXPECT_LT((back.matrix() - T.matrix()).norm(), 1e-12) << angle;
		EXPECT_LT((chartJ * parametrizationJ - Eigen::MatrixXd::Identity(6, 6)).norm(), 1e-10) << angle;
		EXPECT_EQ(parametrizationJ.topLeftCorner(3, 3), Eigen::Matrix3d::Identity());
		EXPECT_EQ(parametrizationJ.topRightCorner(3, 3), Eigen::Matrix3d::Zero());
	}
}

// The parametrization's Jacobian is the derivative in the tangent coordinates
// [dt; dw], the rotation perturbed as exp([dw]x) R.
TEST(SE3ChartTest, ParametrizationJacobianMatchesFiniteDifferences)
{
	Eigen::Matrix<double, 6, 1> x;
	x << 0.1, -0.2, 0.3, 0.9, -1.1, 0.4;
	Eigen::Isometry3d T = Eigen::Isometry3d::Identity();
	Eigen::MatrixXd J = Eigen::MatrixXd::Zero(6, 6);
	ASSERT_TRUE(SE3::parametrization(x, T, SE3::MatrixRef(J)));
	const double h = 1e-6;
	for (int k = 0; k < 6; ++k)
	{
		Eigen::Matrix<double, 6, 1> xh = x;
		xh(k) += h;
		Eigen::Isometry3d Th = Eigen::Isometry3d::Identity();
		ASSERT_TRUE(SE3::parametrization(xh, Th));
		const Eigen::Vector3d dt = (Th.translation() - T.translation()) / h;
		const Eigen::AngleAxisd dR(Th.linear() * T.linear().transpose());
		const Eigen::Vector3d dw = dR.angle() * dR.axis() / h;
		EXPECT_LT((dt - J.col(k).head<3>()).norm(), 1e-5) << k;
		EXPECT_LT((dw - J.col(k).tail<3>()).norm(), 1e-5) << k;
	}
}

// A pose turned by half a turn, or just short of it, charts to a finite rotation
// vector of the right angle about the right axis (up to its sign at exactly pi).
TEST(SE3ChartTest, HalfTurnsChartToFiniteRotationVectors)
{
	const Eigen::Vector3d axis = Eigen::Vector3d(1, 2, -2).normalized();
	// Both sides of the switch to the axis from the symmetric part (a sine of 1e-5), and the band above it.
	for (double angle : {M_PI, M_PI - 1e-9, M_PI - 1e-6, M_PI - 0.99e-5, M_PI - 1.01e-5, M_PI - 3e-5, M_PI - 1e-4, M_PI - 1e-3})
	{
		const Eigen::Matrix<double, 6, 1> x = chartOf(pose({0, 0, 0}, angle, axis));
		ASSERT_TRUE(x.allFinite()) << angle;
		EXPECT_NEAR(x.tail<3>().norm(), angle, 1e-9) << angle;
		EXPECT_NEAR(std::abs(x.tail<3>().normalized().dot(axis)), 1.0, 1e-9) << angle;
	}
}

TEST(SE3ChartTest, ParametrizationRefusesLargeRotations)
{
	Log::ScopedCapture capture;
	Eigen::Matrix<double, 6, 1> x;
	x << 0, 0, 0, 0, 0, 3.1;
	Eigen::Isometry3d T = Eigen::Isometry3d::Identity();
	T.translation() << 5, 5, 5;
	EXPECT_FALSE(SE3::parametrization(x, T));
	EXPECT_TRUE(capture->contains(Log::Error, "", "Cannot compute Rotation, the rotation is large. theta = 3.1"));
	EXPECT_EQ(T.translation(), Eigen::Vector3d(5, 5, 5));
	x(5) = 3.09;
	EXPECT_TRUE(SE3::parametrization(x, T));
}

TEST(SE3ChartTest, RandomPosesStayInTheirRanges)
{
	for (int i = 0; i < 50; ++i)
	{
		const Eigen::Isometry3d T = SE3::random();
		EXPECT_LE(T.translation().cwiseAbs().maxCoeff(), 1.0);
		EXPECT_LT(Eigen::AngleAxisd(T.linear()).angle(), SE3::largestRotationAngle);
		EXPECT_LT((T.linear() * T.linear().transpose() - Eigen::Matrix3d::Identity()).norm(), 1e-12);
	}
}

TEST(PolynomialSE3Test, ZeroCoordinatesGiveIdentities)
{
	const SE3::PolynomialSE3 p(2, 3);
	EXPECT_EQ(p.codomainDimension(), 6u);
	ASSERT_EQ(p.poses.size(), 6u);
	for (const Eigen::Isometry3d& cached : p.poses)
	{
		EXPECT_TRUE(cached.isApprox(Eigen::Isometry3d::Identity()));
	}
	Eigen::Isometry3d T;
	for (double t : {0.0, 1.3, 2.0, 4.0})
	{
		T.matrix().setZero();
		T.matrix()(3, 3) = 1.0;
		ASSERT_TRUE(p.value(t, T)) << t;
		EXPECT_TRUE(T.isApprox(Eigen::Isometry3d::Identity())) << t;
	}
	EXPECT_FALSE(p.value(5.0, T));
}

// Written poses are authoritative: the next evaluation re-charts them, so the
// polynomial passes through them at the collocation times.
TEST(PolynomialSE3Test, RandomPosesAreReachedAtTheirCollocationTimes)
{
	const SE3::PolynomialSE3 p = SE3::PolynomialSE3::random(1, 3);
	ASSERT_TRUE(p.posesModified);
	const Eigen::VectorXd times = p.coordinates.domainPoints();
	for (Eigen::Index k = 0; k < times.size(); ++k)
	{
		Eigen::Isometry3d T = Eigen::Isometry3d::Identity();
		ASSERT_TRUE(p.value(times[k], T));
		EXPECT_LT((T.matrix() - p.poses[static_cast<std::size_t>(k)].matrix()).norm(), 1e-12) << k;
	}
	EXPECT_FALSE(p.posesModified);
	const SE3::PolynomialSE3 copy(p);
	EXPECT_EQ(copy.coordinates.values, p.coordinates.values);
}
