/*
 * Tests PoseError, which expresses the tip's offset from a target in the target's frame and
 * counts, per component, only the part beyond a tolerance. A zero tolerance keeps the whole error,
 * an infinite one frees the component, and a negative one acts by its size. The second test checks
 * that Jacobian rows for components inside their band are zeroed while the rest are rotated into
 * the target frame.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Support/TRAC_IK/PoseError.h"

using namespace TRAC_IK;
using Vector6d = PoseError::Vector6d;

namespace {

const double infinity = std::numeric_limits<double>::infinity();

Eigen::Isometry3d pose(const Eigen::Vector3d& translation, const Eigen::AngleAxisd& rotation)
{
	Eigen::Isometry3d result = Eigen::Isometry3d::Identity();
	result.linear() = rotation.toRotationMatrix();
	result.translation() = translation;
	return result;
}

}  // namespace

TEST(PoseError, CountsOnlyWhatLiesOutsideTheTolerances)
{
	// The target is turned 90° about z, so its x axis is the base's y axis.
	const Eigen::Isometry3d base_T_target = pose({1.0, 2.0, 3.0}, Eigen::AngleAxisd(M_PI_2, Eigen::Vector3d::UnitZ()));
	struct Case
	{
		const char* name;
		Eigen::Isometry3d target_T_tip;
		Vector6d tolerances;
		Vector6d expected;
	};
	const Eigen::AngleAxisd noRotation(0.0, Eigen::Vector3d::UnitX());
	// Traced cases: a tip 0.02 short along x with tolerance 0.01 leaves 0.01; a 0.3 rad spin with
	// zero tolerance gives -0.3 on rotation z; a -0.2 tilt with tolerance 0.05 leaves 0.15.
	const Case cases[] = {
		{"exact", Eigen::Isometry3d::Identity(), Vector6d::Zero(), Vector6d::Zero()},
		{"short of the target along its x", pose({-0.02, 0, 0}, noRotation), Vector6d::Zero(),
			(Vector6d() << 0.02, 0, 0, 0, 0, 0).finished()},
		{"excess beyond a linear tolerance", pose({-0.02, 0, 0}, noRotation), (Vector6d() << 0.01, 0, 0, 0, 0, 0).finished(),
			(Vector6d() << 0.01, 0, 0, 0, 0, 0).finished()},
		{"negative error, negative bound", pose({0.02, 0, 0}, noRotation), (Vector6d() << -0.01, 0, 0, 0, 0, 0).finished(),
			(Vector6d() << -0.01, 0, 0, 0, 0, 0).finished()},
		{"within tolerance", pose({0.005, 0, 0}, noRotation), (Vector6d() << 0.01, 0, 0, 0, 0, 0).finished(), Vector6d::Zero()},
		{"spin about the target's own z", pose({0, 0, 0}, Eigen::AngleAxisd(0.3, Eigen::Vector3d::UnitZ())), Vector6d::Zero(),
			(Vector6d() << 0, 0, 0, 0, 0, -0.3).finished()},
		{"free spin about z", pose({0, 0, 0}, Eigen::AngleAxisd(0.3, Eigen::Vector3d::UnitZ())),
			(Vector6d() << 0, 0, 0, 0, 0, infinity).finished(), Vector6d::Zero()},
		{"tilt about the target's x", pose({0, 0, 0}, Eigen::AngleAxisd(-0.2, Eigen::Vector3d::UnitX())),
			(Vector6d() << 0, 0, 0, 0.05, 0, 0).finished(), (Vector6d() << 0, 0, 0, 0.15, 0, 0).finished()},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		PoseError error(base_T_target, c.tolerances);
		error.evaluate(base_T_target * c.target_T_tip);
		// isApprox is relative and fails against a zero vector unless the match is exact, so the
		// absolute norm check covers the zero-excess cases.
		EXPECT_TRUE(error.excess().isApprox(c.expected, 1e-12) || (error.excess() - c.expected).norm() < 1e-12)
			<< error.excess().transpose();
		EXPECT_NEAR(error.squaredNorm(), c.expected.squaredNorm(), 1e-12);
	}
}

TEST(PoseError, JacobianDropsRowsInsideAToleranceBandOnly)
{
	const Eigen::Isometry3d base_T_target = pose({0, 0, 0}, Eigen::AngleAxisd(M_PI_2, Eigen::Vector3d::UnitZ()));
	Eigen::Matrix<double, 6, Eigen::Dynamic> tipJacobian = Eigen::Matrix<double, 6, Eigen::Dynamic>::Ones(6, 2);
	tipJacobian(0, 0) = 2.0;
	// x is within its 0.1 band, y has a zero tolerance and no error, z is outside its band.
	PoseError error(base_T_target, (Vector6d() << 0.1, 0, 0.01, 0, 0, 0).finished());
	error.evaluate(base_T_target * pose({0.05, 0, -0.5}, Eigen::AngleAxisd(0.0, Eigen::Vector3d::UnitX())), tipJacobian);

	// x is 0.05 off within a 0.1 band, so its row is zeroed.
	EXPECT_TRUE(error.jacobian().row(0).isZero());
	// The target's y is the base's -x: its row holds the rotated Jacobian.
	EXPECT_DOUBLE_EQ(error.jacobian()(1, 0), -2.0);
	// The target's z is the base's z, and z is 0.5 off against 0.01, so this row is kept and holds
	// the tip Jacobian's value, 1.
	EXPECT_DOUBLE_EQ(error.jacobian()(2, 0), 1.0);
}
