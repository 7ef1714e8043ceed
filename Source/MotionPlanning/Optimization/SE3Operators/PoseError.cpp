/*
 * Scalar distance between poses, built from squared translation error plus squared rotation error,
 * and its six-entry gradient in the second pose.
 */
#include "Source/MotionPlanning/Optimization/SE3Operators/PoseError.h"

#include "Source/MotionPlanning/SE3.h"

namespace Kestrova::Robotics::MotionPlanning::Optimization::SE3Operators::PoseError {

double rotationError(const Eigen::Matrix3d& R1, const Eigen::Matrix3d& R2)
{
	// The sum of elementwise products equals tr(R1^T R2), so equal rotations give 3 - 3 = 0.
	return 3.0 - R1.cwiseProduct(R2).sum();
}

double poseError(const Eigen::Isometry3d& T1, const Eigen::Isometry3d& T2)
{
	const double e = rotationError(T1.linear(), T2.linear());
	return (T1.translation() - T2.translation()).squaredNorm() + e * e;
}

void gradientInSecondPose(const Eigen::Isometry3d& target, const Eigen::Isometry3d& T, double* row)
{
	// Derivative of |t - t_target|^2 with respect to t.
	const Eigen::Vector3d dt = 2.0 * (T.translation() - target.translation());
	const double e = rotationError(T.linear(), target.linear());
	const Eigen::Matrix3d M = target.linear() * T.linear().transpose();
	row[0] = dt(0);
	row[1] = dt(1);
	row[2] = dt(2);
	// Each rotation entry is 2e times the trace of M times one of SE3::S1, S2 and S3, taken in
	// that order.
	row[3] = 2.0 * e * (M * SE3::S1).trace();
	row[4] = 2.0 * e * (M * SE3::S2).trace();
	row[5] = 2.0 * e * (M * SE3::S3).trace();
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::SE3Operators::PoseError
