/*
 * Checks the conversions between Eigen and KDL types: a rotated and shifted isometry becomes a
 * frame that moves a point to the same place and converts back unchanged. A six-entry vector
 * becomes a twist whose first three entries are its linear part.
 */
#include <gtest/gtest.h>

#include "Support/kdl_conversions/KdlConversions.h"

using namespace eigen_kdl_conversions;

TEST(KdlConversionsTest, TransformsRoundTripAndActAlike)
{
	Eigen::Isometry3d transform = Eigen::Isometry3d::Identity();
	transform.rotate(Eigen::AngleAxisd(0.7, Eigen::Vector3d(1, -2, 0.5).normalized()));
	// pretranslate applies the offset after the rotation, so the translation column is exactly
	// (0.1, -0.2, 0.3).
	transform.pretranslate(Eigen::Vector3d(0.1, -0.2, 0.3));

	KDL::Frame frame;
	transformEigenToKDL(transform, frame);
	const Eigen::Vector3d point(0.4, 0.5, -0.6);
	const KDL::Vector moved = frame * KDL::Vector(point.x(), point.y(), point.z());
	const Eigen::Vector3d expected = transform * point;
	for (int i = 0; i < 3; ++i)
		EXPECT_NEAR(moved(i), expected(i), 1e-12);

	Eigen::Isometry3d back;
	transformKDLToEigen(frame, back);
	EXPECT_TRUE(back.matrix().isApprox(transform.matrix(), 1e-12));
	EXPECT_EQ(back.matrix().row(3), Eigen::RowVector4d(0, 0, 0, 1));
}

TEST(KdlConversionsTest, TwistIsLinearThenAngular)
{
	Eigen::Matrix<double, 6, 1> twist;
	twist << 1, 2, 3, 4, 5, 6;
	KDL::Twist kdlTwist;
	twistEigenToKDL(twist, kdlTwist);
	EXPECT_EQ(kdlTwist.vel, KDL::Vector(1, 2, 3));
	EXPECT_EQ(kdlTwist.rot, KDL::Vector(4, 5, 6));
}
