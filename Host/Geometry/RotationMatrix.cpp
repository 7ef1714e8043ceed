/*
 * Builds a 4×4 homogeneous rotation about an axis through the origin: the axis is normalized for
 * Eigen's AngleAxisd, and a zero-length axis leaves the identity.
 */
#include "Host/Geometry/RotationMatrix.h"

#include <Eigen/Geometry>

namespace Kestrova {
namespace Math {

Eigen::Matrix4d rotationMatrix(const Eigen::Vector3d& axis, double angle)
{
	Eigen::Matrix4d result = Eigen::Matrix4d::Identity();
	const double length = axis.norm();
	if (length > 0.0)
		result.topLeftCorner<3, 3>() = Eigen::AngleAxisd(angle, axis / length).toRotationMatrix();
	return result;
}

}  // namespace Math
}  // namespace Kestrova
