#pragma once

#include <cmath>

#include <Eigen/Core>

namespace franka {
namespace detail {

/// Whether a 4x4 matrix is a rigid transform: finite, an orthonormal rotation
/// with determinant +1, and the bottom row 0, 0, 0, 1.
inline bool isRigidTransform(const Eigen::Matrix4d& matrix)
{
	if (!matrix.allFinite())
		return false;
	if (!matrix.row(3).isApprox(Eigen::RowVector4d(0.0, 0.0, 0.0, 1.0), 1e-9))
		return false;
	const Eigen::Matrix3d rotation = matrix.topLeftCorner<3, 3>();
	return (rotation * rotation.transpose() - Eigen::Matrix3d::Identity()).cwiseAbs().maxCoeff() < 1e-6 &&
		rotation.determinant() > 0.0;
}

}  // namespace detail
}  // namespace franka
