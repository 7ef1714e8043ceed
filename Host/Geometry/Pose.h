#pragma once

#include <Eigen/Core>

namespace Kestrova {
namespace Pose {

/// Euler angles of the host: (a, b, c) in DEGREES about the fixed X, Y and Z
/// axes, applied in that order, so R = Rz(c) · Ry(b) · Rx(a) (roll, pitch, yaw).
/// Each angle rotates right-handed about its axis. matToEuler returns b in
/// [-90, 90] and a, c in (-180, 180]; at b = ±90 (gimbal lock) a is 0 and c
/// carries the whole rotation about the vertical axis. See docs/EULER.md.

/// The rotation of the angles.
Eigen::Matrix3d eulerToMat(const Eigen::Vector3d& angles);
/// The rigid transform with that translation (mm) and the rotation of the angles.
Eigen::Matrix4d eulerToMat(const Eigen::Vector3d& translation, const Eigen::Vector3d& angles);

/// The angles of a rotation matrix (assumed orthonormal).
Eigen::Vector3d matToEuler(const Eigen::Matrix3d& rotation);
/// Translation and angles of a rigid transform.
void matToEuler(const Eigen::Matrix4d& transform, Eigen::Vector3d& translation, Eigen::Vector3d& angles);

}  // namespace Pose
}  // namespace Kestrova
