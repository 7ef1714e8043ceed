/*
 * Copies rigid transforms and twists between Eigen and KDL types element by element, keeping
 * rotation and translation apart.
 */
#include "Support/kdl_conversions/KdlConversions.h"

namespace eigen_kdl_conversions {

void transformKDLToEigen(const KDL::Frame& frame, Eigen::Isometry3d& transform)
{
	// Resetting to identity first leaves the bottom row as 0, 0, 0, 1, since the loop never writes
	// that row.
	transform.setIdentity();
	for (int row = 0; row < 3; ++row)
	{
		for (int column = 0; column < 3; ++column)
			transform.matrix()(row, column) = frame.M(row, column);
		transform.matrix()(row, 3) = frame.p(row);
	}
}

void transformEigenToKDL(const Eigen::Isometry3d& transform, KDL::Frame& frame)
{
	const Eigen::Matrix3d rotation = transform.linear();
	// KDL::Rotation takes its nine values row by row, so the matrix is copied unchanged.
	frame.M = KDL::Rotation(rotation(0, 0), rotation(0, 1), rotation(0, 2), rotation(1, 0), rotation(1, 1), rotation(1, 2),
		rotation(2, 0), rotation(2, 1), rotation(2, 2));
	frame.p = KDL::Vector(transform.translation().x(), transform.translation().y(), transform.translation().z());
}

void twistEigenToKDL(const Eigen::Matrix<double, 6, 1>& twist, KDL::Twist& kdlTwist)
{
	kdlTwist.vel = KDL::Vector(twist(0), twist(1), twist(2));
	kdlTwist.rot = KDL::Vector(twist(3), twist(4), twist(5));
}

}  // namespace eigen_kdl_conversions
