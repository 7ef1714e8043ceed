/*
 * Wraps SE3::chart as a function from a pose to six chart coordinates; the differential path fills
 * a 6 x 6 Jacobian buffer that is kept across calls.
 */
#include "Source/MotionPlanning/Optimization/SE3Operators/Chart.h"

#include "Source/MotionPlanning/SE3.h"

namespace Kestrova::Robotics::MotionPlanning::Optimization::SE3Operators {

Chart::Chart()
	: AbstractFunctionDenseDifferential<Eigen::Isometry3d, Eigen::VectorXd>(6, 6)
{}

Chart::~Chart() = default;

Any Chart::codomainBufferImpl() const
{
	return Any(Eigen::VectorXd(Eigen::VectorXd::Zero(6)));
}

bool Chart::valueImpl(const Eigen::Isometry3d& x, Eigen::Ref<Eigen::VectorXd>& y) const
{
	return SE3::chart(x, y);
}

bool Chart::valueAndDifferentialDenseImpl(const Eigen::Isometry3d& x, Eigen::Ref<Eigen::VectorXd>& y, DenseJacobianRef& J) const
{
	// Allocated on the first differential call and reused afterwards; it is mutable so const
	// evaluations can reuse it.
	if (!jacobian)
	{
		jacobian = Eigen::MatrixXd::Zero(6, 6);
	}
	if (!SE3::chart(x, y, SE3::MatrixRef(*jacobian)))
	{
		return false;
	}
	// J is assigned only after the chart succeeded.
	J = *jacobian;
	return true;
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::SE3Operators
