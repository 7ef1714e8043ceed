#include "Source/MotionPlanning/Optimization/SE3Operators/Error.h"

#include "Source/MotionPlanning/Optimization/SE3Operators/PoseError.h"

namespace Kestrova::Robotics::MotionPlanning::Optimization::SE3Operators {

Error::Error()
	: AbstractFunctionDenseDifferential<std::tuple<Eigen::Isometry3d, Eigen::Isometry3d>, double>(12, 1)
{}

Error::~Error() = default;

Any Error::codomainBufferImpl() const
{
	return Any(0.0);
}

bool Error::valueImpl(DomainArg x, double& y) const
{
	y = PoseError::poseError(std::get<0>(x).get(), std::get<1>(x).get());
	return true;
}

bool Error::valueAndDifferentialDenseImpl(DomainArg x, double& y, DenseJacobianRef& J) const
{
	value(x, y);
	const Eigen::Isometry3d& T1 = std::get<0>(x).get();
	const Eigen::Isometry3d& T2 = std::get<1>(x).get();
	// E is symmetric in its two poses: each half of the row is the gradient with the other pose as target.
	PoseError::gradientInSecondPose(T2, T1, J.data());
	PoseError::gradientInSecondPose(T1, T2, J.data() + 6);
	return true;
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::SE3Operators
