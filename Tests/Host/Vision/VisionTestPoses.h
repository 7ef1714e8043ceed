#pragma once

#include <cmath>

#include <Eigen/Geometry>

namespace Kestrova {
namespace Testing {

/// A rigid transform from its rotation and translation.
inline Eigen::Matrix4d pose(const Eigen::Matrix3d& r, const Eigen::Vector3d& t)
{
	Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
	m.topLeftCorner<3, 3>() = r;
	m.topRightCorner<3, 1>() = t;
	return m;
}

inline Eigen::Matrix3d rotation(double degrees, const Eigen::Vector3d& axis)
{
	return Eigen::AngleAxisd(degrees * M_PI / 180.0, axis.normalized()).toRotationMatrix();
}

/// The inverse of a rigid transform.
inline Eigen::Matrix4d inverse(const Eigen::Matrix4d& m)
{
	const Eigen::Matrix3d rt = m.topLeftCorner<3, 3>().transpose();
	return pose(rt, -rt * m.topRightCorner<3, 1>());
}

}  // namespace Testing
}  // namespace Kestrova
