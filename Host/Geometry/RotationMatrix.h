#pragma once

#include <Eigen/Core>

namespace Kestrova {
namespace Math {

/// The 4×4 transform that rotates by `angle` (radians, right-handed) about the
/// axis through the origin along `axis`, with no translation. The axis need
/// not be unit length; a zero axis gives the identity.
Eigen::Matrix4d rotationMatrix(const Eigen::Vector3d& axis, double angle);

}  // namespace Math
}  // namespace Kestrova
