#pragma once

#include <optional>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "Host/Core/Path.h"

namespace urdf {
class Pose;
}
namespace KDL {
class JntArray;
}

namespace Kestrova {
namespace Robotics {

/// The robotics resource directory (see IO::roboticResourcesPath), cached here
/// separately on first use.
Filesystem::Path roboticResourcesPath();

/// Puts the calling thread under SCHED_FIFO at the highest priority. On failure
/// (usually missing privileges) writes the reason to standard error, leaves the
/// thread's scheduling unchanged and returns false.
bool makeCurrentThreadSoftRealtime();

/// Whether /sys/kernel/realtime says 1; false when it is missing or unreadable.
bool hasRealtimeKernel();

/// A URDF pose (metres, quaternion used as given) as a homogeneous matrix in millimetres.
Eigen::Matrix4d urdfPoseToKestrovaMatrix(const urdf::Pose& pose);
/// Position in metres and quaternion as (x, y, z, w), as a homogeneous matrix in millimetres.
Eigen::Matrix4d tfPoseToKestrovaMatrix(const Eigen::Vector3d& position, const Eigen::Vector4d& quaternion);

/// Element-wise copies without unit conversion; prismatic joints are scaled by the caller.
/// vectorToJointArray always resizes the array; jointQuantityToKDLArray only when the sizes differ.
void vectorToJointArray(const Eigen::VectorXd& vector, KDL::JntArray& array);
void jointQuantityToKDLArray(const Eigen::VectorXd& vector, KDL::JntArray& array);
void jointArrayToVector(const KDL::JntArray& array, Eigen::VectorXd& vector);

using ConstMatrixRef = Eigen::Ref<const Eigen::MatrixXd, 0, Eigen::OuterStride<>>;

/// Largest absolute element difference of two matrices of equal shape, divided by
/// the smaller of their largest absolute elements when both reach the threshold
/// (relative error), else as is (absolute error). Empty when either holds a NaN.
std::optional<double> lInfError(const ConstMatrixRef& a, const ConstMatrixRef& b, double threshold);
/// Whether lInfError exists and lies strictly below the threshold.
bool lInfErrorAreEqual(const ConstMatrixRef& a, const ConstMatrixRef& b, double threshold);

/// The displacement with its translation scaled by translationFactor and its
/// rotation angle (taken in [0, pi]) by rotationFactor, about the same axis.
Eigen::Isometry3d scaleDisplacement(double translationFactor, double rotationFactor, const Eigen::Isometry3d& displacement);
/// Displacement over a duration in milliseconds to a velocity per second (mm/s, rad/s).
/// An angle above pi wraps, so rates above pi rad/s do not survive the round trip.
Eigen::Isometry3d computeVelocity(double milliseconds, const Eigen::Isometry3d& displacement);
/// Velocity per second to the displacement over a duration in milliseconds.
Eigen::Isometry3d computeDisplacement(double milliseconds, const Eigen::Isometry3d& velocity);
/// alpha parts of the first pose blended with (1 - alpha) parts of the second;
/// the identity when the blend is not a number.
Eigen::Isometry3d exponentialSmoothing(double alpha, const Eigen::Isometry3d& first, const Eigen::Isometry3d& second);

}  // namespace Robotics
}  // namespace Kestrova
