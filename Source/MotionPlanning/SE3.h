#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>

#include <optional>

namespace Kestrova::Robotics::MotionPlanning::SE3 {

/// The chart of SE(3) in which poses are interpolated and optimised: six
/// coordinates, the translation then the rotation vector (angle times axis).
/// Jacobians of the chart and of its inverse are block-diagonal, diag(I, A^-1)
/// and diag(I, A), with A the left Jacobian of SO(3) at the rotation vector.

using MatrixRef = Eigen::Ref<Eigen::MatrixXd, 0, Eigen::OuterStride<>>;

/// Skew matrices of the unit x, y and z axes: [w]x = w1*S1 + w2*S2 + w3*S3.
extern const Eigen::Matrix3d S1;
extern const Eigen::Matrix3d S2;
extern const Eigen::Matrix3d S3;

/// Rotation vectors of this norm or more are refused by parametrization.
constexpr double largestRotationAngle = 3.1;

/// Pose to coordinates (out has six entries); J (at least 6 x 6) receives d(coordinates)/d(tangent).
/// Defined for every rotation: at a half turn the axis comes from the symmetric
/// part of the rotation, so the result is a rotation vector of norm pi.
bool chart(const Eigen::Isometry3d& pose, Eigen::Ref<Eigen::VectorXd> out, std::optional<MatrixRef> J = std::nullopt);
/// Coordinates (six entries) to pose (rotation by Rodrigues' formula, translation copied; the
/// pose's last row is left as it is). False, with an error in the log and
/// nothing written, when the rotation angle is largestRotationAngle or more.
bool parametrization(
	const Eigen::Ref<const Eigen::VectorXd>& x, Eigen::Isometry3d& pose, std::optional<MatrixRef> J = std::nullopt);
/// Translation uniform in [-1, 1]^3, rotation by an angle uniform in
/// [0, largestRotationAngle] about a random axis; from the C library's rand.
Eigen::Isometry3d random();

}  // namespace Kestrova::Robotics::MotionPlanning::SE3
