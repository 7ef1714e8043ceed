/*
 * Checks Math::fitRigidTransform, which returns the 4 × 4 transform that takes its second point
 * list onto its first, and Math::fitRigidTransformBetween, which can also report why a fit failed.
 * Exact data must be recovered to 1e-12 with a near-zero residual. A mirrored set must still yield
 * a rotation of determinant +1. Every undetermined input must give the identity, a residual of -1
 * and a reason.
 */
#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include "Host/Core/Log.h"
#include "Host/Vision/FitRigidTransform.h"

using namespace Kestrova;

namespace {

// The last two points leave the plane z = 0, so the five points fix the rotation uniquely.
const std::vector<Eigen::Vector3d> points = {{0, 0, 0}, {100, 0, 0}, {0, 50, 0}, {10, 20, 30}, {-40, 5, 12}};

// Applies only the upper 3 × 3 block and the translation, so a scaled block is applied as it
// stands.
std::vector<Eigen::Vector3d> map(const Eigen::Matrix4d& t, const std::vector<Eigen::Vector3d>& in)
{
	std::vector<Eigen::Vector3d> out;
	for (const auto& p : in)
		out.push_back(t.topLeftCorner<3, 3>() * p + t.topRightCorner<3, 1>());
	return out;
}

}  // namespace

TEST(FitRigidTransform, MapsTheSecondListOntoTheFirst)
{
	Eigen::Matrix4d truth = Eigen::Matrix4d::Identity();
	truth.topLeftCorner<3, 3>() = Eigen::AngleAxisd(1.1, Eigen::Vector3d(1, -2, 0.5).normalized()).toRotationMatrix();
	truth.topRightCorner<3, 1>() = Eigen::Vector3d(5, -7, 300);
	// Preset to -1 so that a successful fit visibly overwrites it.
	double residual = -1.0;
	const Eigen::Matrix4d fit = Math::fitRigidTransform(map(truth, points), points, &residual);
	EXPECT_TRUE(fit.isApprox(truth, 1e-12));
	EXPECT_LT(residual, 1e-9);

	Eigen::Matrix4d scaled = truth;
	scaled.topLeftCorner<3, 3>() *= 2.5;
	// With the fourth argument true, the fit must also recover the uniform factor 2.5 in the
	// linear block.
	EXPECT_TRUE(Math::fitRigidTransform(map(scaled, points), points, nullptr, true).isApprox(scaled, 1e-12));
}

TEST(FitRigidTransform, ReflectedPointsGiveAProperRotation)
{
	Eigen::Matrix4d mirror = Eigen::Matrix4d::Identity();
	mirror(2, 2) = -1.0;
	const Eigen::Matrix4d fit = Math::fitRigidTransform(map(mirror, points), points);
	EXPECT_NEAR((fit.topLeftCorner<3, 3>().determinant()), 1.0, 1e-12);
}

TEST(FitRigidTransform, UndeterminedFitsGiveTheIdentityAndTellWhy)
{
	struct Case
	{
		const char* what;
		std::vector<Eigen::Vector3d> a, b;
		const char* reason;
	};
	// All four points are collinear, so any rotation about that line fits equally well.
	const std::vector<Eigen::Vector3d> line = {{0, 0, 0}, {1, 1, 1}, {3, 3, 3}, {-2, -2, -2}};
	const std::vector<Case> cases = {
		{"no points", {}, {}, "at least 3"},
		{"two points", {{0, 0, 0}, {1, 0, 0}}, {{0, 0, 0}, {1, 0, 0}}, "at least 3"},
		{"lists of different lengths", points, {points.begin(), points.end() - 1}, "differ in length"},
		{"points on a line", line, line, "one line"},
		{"a point that is not a number", {{0, 0, 0}, {1, 0, 0}, {0, std::nan(""), 0}}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
			"not finite"},
	};
	for (const Case& c : cases)
	{
		std::string reason;
		double residual = 0.0;
		// The lists are passed b first, then a; every failure must also reset the residual to -1.
		EXPECT_EQ(Math::fitRigidTransformBetween(c.b, c.a, &residual, false, &reason), Eigen::Matrix4d::Identity()) << c.what;
		EXPECT_EQ(residual, -1.0) << c.what;
		EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": " << reason;
	}
	Log::ScopedCapture log;
	// A failing fit through fitRigidTransform must log exactly one message.
	EXPECT_EQ(Math::fitRigidTransform({}, {}), Eigen::Matrix4d::Identity());
	EXPECT_EQ(log->countContaining("No rigid transform fitted"), 1u);
}
