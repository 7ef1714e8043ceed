#pragma once

#include <string>
#include <vector>

#include <Eigen/Core>

namespace Kestrova {
namespace Math {

/// Least-squares rigid transform T that maps the points `source` onto the
/// points `target` (target_i ≈ R · source_i + t), by the SVD of the centred
/// cross-covariance. The rotation is always proper (det R = +1): point sets
/// related by a reflection get the closest rotation, never a mirror.
///
/// With `withScaling` the rotation block is s · R, s the least-squares scale.
/// `residual` (optional) receives the root mean square distance between the
/// target points and the mapped source points.
///
/// The fit is undetermined when the lists differ in length, hold fewer than
/// three points, hold non-finite coordinates, or when either list lies on one
/// line: then the result is the identity, `residual` is set to -1 and, when
/// given, `reason` tells why (empty after a fit).
Eigen::Matrix4d fitRigidTransformBetween(const std::vector<Eigen::Vector3d>& source, const std::vector<Eigen::Vector3d>& target,
	double* residual = nullptr, bool withScaling = false, std::string* reason = nullptr);

/// The host's form: maps the points `b` onto the points `a` (a_i ≈ R · b_i + t),
/// as fitRigidTransformBetween(b, a, ...).
Eigen::Matrix4d fitRigidTransform(const std::vector<Eigen::Vector3d>& a, const std::vector<Eigen::Vector3d>& b,
	double* residual = nullptr, bool withScaling = false);

}  // namespace Math
}  // namespace Kestrova
