#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>

namespace Kestrova::Robotics::MotionPlanning::Optimization::SE3Operators::PoseError {

/// e(R1, R2) = 3 - tr(R1^T R2): 0 for equal rotations, growing with their angle.
double rotationError(const Eigen::Matrix3d& R1, const Eigen::Matrix3d& R2);
/// E(T1, T2) = |t1 - t2|^2 + e(R1, R2)^2.
double poseError(const Eigen::Isometry3d& T1, const Eigen::Isometry3d& T2);
/// Gradient of E(target, T) in the tangent coordinates [dt; dw] of T (six entries).
void gradientInSecondPose(const Eigen::Isometry3d& target, const Eigen::Isometry3d& T, double* row);

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::SE3Operators::PoseError
