/*
 * Pins the Euler convention of Pose: degrees, turning about fixed X, then Y, then Z. It also
 * checks that matToEuler gives back an equivalent rotation, including at gimbal lock. The file
 * also covers the axis-angle rotationMatrix helper and the options of String::split.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <Eigen/Geometry>

#include "Host/Core/StringUtils.h"
#include "Host/Geometry/Pose.h"
#include "Host/Geometry/RotationMatrix.h"

namespace Kestrova {
namespace {

TEST(Pose, AnglesAreDegreesAboutFixedXThenYThenZ)
{
	// 90 degrees about X takes Y to Z; then 90 about the fixed Z takes that Z nowhere, X to Y.
	const Eigen::Matrix3d aboutX = Pose::eulerToMat(Eigen::Vector3d(90, 0, 0));
	EXPECT_TRUE((aboutX * Eigen::Vector3d::UnitY()).isApprox(Eigen::Vector3d::UnitZ(), 1e-12));
	const Eigen::Matrix3d xThenZ = Pose::eulerToMat(Eigen::Vector3d(90, 0, 90));
	EXPECT_TRUE((xThenZ * Eigen::Vector3d::UnitY()).isApprox(Eigen::Vector3d::UnitZ(), 1e-12));
	EXPECT_TRUE((xThenZ * Eigen::Vector3d::UnitX()).isApprox(Eigen::Vector3d::UnitY(), 1e-12));

	// With only 30 degrees about Z, entry (1,0) of the rotation is sin 30° = 0.5, and the
	// translation goes unchanged into the last column.
	const Eigen::Matrix4d pose = Pose::eulerToMat(Eigen::Vector3d(1, 2, 3), Eigen::Vector3d(0, 0, 30));
	EXPECT_EQ(Eigen::Vector3d(pose.block(0, 3, 3, 1)), Eigen::Vector3d(1, 2, 3));
	EXPECT_EQ(pose.row(3), Eigen::RowVector4d(0, 0, 0, 1));
	EXPECT_NEAR(pose(1, 0), 0.5, 1e-12);
}

TEST(Pose, AnglesSurviveTheRoundTripIncludingGimbalLock)
{
	const Eigen::Vector3d cases[] = {{0, 0, 0}, {10, 20, 30}, {-170, 89, 179}, {45, -60, -120}, {180, 0, 0}};
	for (const Eigen::Vector3d& angles : cases)
	{
		const Eigen::Vector3d back = Pose::matToEuler(Pose::eulerToMat(angles));
		EXPECT_TRUE(Pose::eulerToMat(back).isApprox(Pose::eulerToMat(angles), 1e-12)) << angles.transpose();
		// At ±180 about X the same rotation has another angle triple, so only the matrices are
		// compared there.
		if (std::abs(angles.x()) < 180)
		{
			// A relative comparison against the zero vector fails on any tiny residual, so the
			// {0,0,0} case is accepted with an absolute isZero instead.
			EXPECT_TRUE(back.isApprox(angles, 1e-9) || back.isZero(1e-12)) << angles.transpose() << " gave " << back.transpose();
		}
	}
	// At a pitch of ±90 only one of the outer angles is defined: the rotation still comes back.
	for (double pitch : {90.0, -90.0})
	{
		// At pitch ±90 the roll and yaw combine into one angle, so only the pitch and the rebuilt
		// matrix can be checked.
		const Eigen::Matrix3d locked = Pose::eulerToMat(Eigen::Vector3d(25, pitch, -40));
		const Eigen::Vector3d back = Pose::matToEuler(locked);
		EXPECT_NEAR(back.y(), pitch, 1e-9);
		EXPECT_TRUE(Pose::eulerToMat(back).isApprox(locked, 1e-9));
	}
	Eigen::Vector3d t, r;
	// The two-output overload splits a 4x4 pose into translation and angles.
	Pose::matToEuler(Pose::eulerToMat(Eigen::Vector3d(4, 5, 6), Eigen::Vector3d(7, 8, 9)), t, r);
	EXPECT_TRUE(t.isApprox(Eigen::Vector3d(4, 5, 6)));
	EXPECT_TRUE(r.isApprox(Eigen::Vector3d(7, 8, 9), 1e-12));
}

TEST(Math, RotationMatrixAboutAnAxis)
{
	// The axis (2,0,0) is not unit length, yet the result is a proper +90° turn about X that takes
	// Z to -Y, so the axis is normalised.
	const Eigen::Matrix4d r = Math::rotationMatrix(Eigen::Vector3d(2, 0, 0), M_PI / 2);
	EXPECT_TRUE((r.topLeftCorner<3, 3>() * Eigen::Vector3d::UnitZ()).isApprox(-Eigen::Vector3d::UnitY(), 1e-12));
	EXPECT_TRUE(r.block(0, 3, 3, 1).isZero());
	EXPECT_EQ(r.row(3), Eigen::RowVector4d(0, 0, 0, 1));
	// A zero axis yields the identity rather than a matrix of NaNs.
	EXPECT_EQ(Math::rotationMatrix(Eigen::Vector3d::Zero(), 1.0), Eigen::Matrix4d::Identity());
}

TEST(StringSplit, OptionsTrimAndSkipEmptyParts)
{
	using Parts = std::vector<std::string>;
	struct Case
	{
		std::string text, separator;
		int options;
		Parts expected;
	} cases[] = {
		{"A;B", ";", 0, {"A", "B"}},
		{";A;;B;", ";", 0, {"", "A", "", "B", ""}},
		{";A;;B;", ";", String::SplitSkipEmpty, {"A", "B"}},
		{"", ";", String::SplitSkipEmpty, {}},
		{"AB", "", String::SplitSkipEmpty, {"AB"}},
		{"", "", String::SplitSkipEmpty, {}},
		{" a ; ;b ", ";", String::SplitTrim | String::SplitSkipEmpty, {"a", "b"}},
		{"x\r\ny\r\n", "\r\n", String::SplitSkipEmpty, {"x", "y"}},
	};
	// Without SplitSkipEmpty, leading, doubled and trailing separators each give an empty part.
	// With an empty separator the text stays whole. In " a ; ;b " trimming comes before skipping,
	// so the blank middle part counts as empty and is dropped.
	for (const Case& c : cases)
		EXPECT_EQ(String::split(c.text, c.separator, c.options), c.expected) << '"' << c.text << "\" at \"" << c.separator << '"';
}

}  // namespace
}  // namespace Kestrova
