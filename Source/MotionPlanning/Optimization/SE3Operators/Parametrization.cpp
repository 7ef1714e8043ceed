/*
 * Wraps SE3::parametrization as a function from six chart coordinates to a pose; the differential
 * path fills a 6 x 6 Jacobian buffer kept across calls and returns false whenever the
 * parametrization fails.
 */
#include "Source/MotionPlanning/Optimization/SE3Operators/Parametrization.h"

#include "Source/MotionPlanning/SE3.h"

namespace Kestrova::Robotics::MotionPlanning::Optimization::SE3Operators {

Parametrization::Parametrization()
	: AbstractFunctionDenseDifferential<Eigen::VectorXd, Eigen::Isometry3d>(6, 6)
{}

Parametrization::~Parametrization() = default;

Any Parametrization::codomainBufferImpl() const
{
	return Any(Eigen::Isometry3d(Eigen::Isometry3d::Identity()));
}

bool Parametrization::valueImpl(const Eigen::Ref<const Eigen::VectorXd>& x, Eigen::Isometry3d& y) const
{
	return SE3::parametrization(x, y);
}

bool Parametrization::valueAndDifferentialDenseImpl(
	const Eigen::Ref<const Eigen::VectorXd>& x, Eigen::Isometry3d& y, DenseJacobianRef& J) const
{
	// Allocated lazily on the first differential call and reused afterwards; mutable so that const
	// evaluations can keep it.
	if (!jacobian)
	{
		jacobian = Eigen::MatrixXd::Zero(6, 6);
	}
	if (!SE3::parametrization(x, y, SE3::MatrixRef(*jacobian)))
	{
		return false;
	}
	// J is assigned only when the parametrization succeeded.
	J = *jacobian;
	return true;
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::SE3Operators
