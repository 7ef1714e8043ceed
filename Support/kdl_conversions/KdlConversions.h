#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>
#include <kdl/frames.hpp>

namespace eigen_kdl_conversions {

/// Same rotation and translation, units unchanged.
void transformKDLToEigen(const KDL::Frame& frame, Eigen::Isometry3d& transform);
void transformEigenToKDL(const Eigen::Isometry3d& transform, KDL::Frame& frame);
/// The six values are the linear velocity (x, y, z) followed by the angular one.
void twistEigenToKDL(const Eigen::Matrix<double, 6, 1>& twist, KDL::Twist& kdlTwist);

}  // namespace eigen_kdl_conversions
