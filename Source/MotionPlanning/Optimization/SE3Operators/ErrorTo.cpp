/*
 * Measures a pose's error to the stored target with PoseError, giving one value and a single 1 x 6
 * gradient row.
 */
#include "Source/MotionPlanning/Optimization/SE3Operators/ErrorTo.h"

#include "Source/MotionPlanning/Optimization/SE3Operators/PoseError.h"

namespace Kestrova::Robotics::MotionPlanning::Optimization::SE3Operators {

ErrorTo::ErrorTo(Eigen::Isometry3d target)
	: AbstractFunctionDenseDifferential<Eigen::Isometry3d, double>(6, 1)
	, target(target)
{}

ErrorTo::~ErrorTo() = default;

Any ErrorTo::codomainBufferImpl() const
{
	return Any(0.0);
}

bool ErrorTo::valueImpl(const Eigen::Isometry3d& x, double& y) const
{
	y = PoseError::poseError(target, x);
	return true;
}

bool ErrorTo::valueAndDifferentialDenseImpl(const Eigen::Isometry3d& x, double& y, DenseJacobianRef& J) const
{
	valueImpl(x, y);
	// The gradient is taken in the second pose, here x, with the target held fixed, and fills the
	// six entries of J's only row.
	PoseError::gradientInSecondPose(target, x, J.data());
	return true;
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::SE3Operators
