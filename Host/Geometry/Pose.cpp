#include "Host/Geometry/Pose.h"

#include <algorithm>
#include <cmath>

#include <Eigen/Geometry>

namespace Kestrova {
namespace Pose {
namespace {

constexpr double degrees = 180.0 / M_PI;
constexpr double radians = M_PI / 180.0;
/// Below this, cos(b) counts as zero: the first and third axes coincide.
constexpr double gimbalLockCosine = 1e-12;

}  // namespace

Eigen::Matrix3d eulerToMat(const Eigen::Vector3d& angles)
{
	return (Eigen::AngleAxisd(angles.z() * radians, Eigen::Vector3d::UnitZ()) *
		Eigen::AngleAxisd(angles.y() * radians, Eigen::Vector3d::UnitY()) *
		Eigen::AngleAxisd(angles.x() * radians, Eigen::Vector3d::UnitX()))
		.toRotationMatrix();
}

Eigen::Matrix4d eulerToMat(const Eigen::Vector3d& translation, const Eigen::Vector3d& angles)
{
	Eigen::Matrix4d result = Eigen::Matrix4d::Identity();
	result.topLeftCorner<3, 3>() = eulerToMat(angles);
	result.topRightCorner<3, 1>() = translation;
	return result;
}

Eigen::Vector3d matToEuler(const Eigen::Matrix3d& r)
{
	// R = Rz(c)·Ry(b)·Rx(a): r20 = -sin b, r21 = cos b sin a, r22 = cos b cos a,
	// r10 = sin c cos b, r00 = cos c cos b.
	const double sinB = std::clamp(-r(2, 0), -1.0, 1.0);
	const double cosB = std::hypot(r(0, 0), r(1, 0));
	double a, b, c;
	if (cosB > gimbalLockCosine)
	{
		a = std::atan2(r(2, 1), r(2, 2));
		b = std::atan2(sinB, cosB);
		c = std::atan2(r(1, 0), r(0, 0));
	}
	else
	{
		// Only c ∓ a is defined: put it all into c.
		a = 0.0;
		b = sinB > 0.0 ? M_PI / 2.0 : -M_PI / 2.0;
		c = std::atan2(-r(0, 1), r(1, 1));
	}
	return Eigen::Vector3d(a, b, c) * degrees;
}

void matToEuler(const Eigen::Matrix4d& transform, Eigen::Vector3d& translation, Eigen::Vector3d& angles)
{
	translation = transform.topRightCorner<3, 1>();
	angles = matToEuler(Eigen::Matrix3d(transform.topLeftCorner<3, 3>()));
}

}  // namespace Pose
}  // namespace Kestrova
