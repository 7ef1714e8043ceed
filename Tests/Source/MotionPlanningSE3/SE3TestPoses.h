#pragma once

#include <Eigen/Geometry>

namespace Kestrova {
namespace Testing {

/// A pose translated by t and turned by angle (radians) about axis.
inline Eigen::Isometry3d pose(const Eigen::Vector3d& t, double angle, const Eigen::Vector3d& axis)
{
	Eigen::Isometry3d T = Eigen::Isometry3d::Identity();
	T.linear() = Eigen::AngleAxisd(angle, axis.normalized()).toRotationMatrix();
	T.translation() = t;
	return T;
}

}  // namespace Testing
}  // namespace Kestrova
