/*
 * Turns a typed or C-style callable into a scalar function. Both constructors end with one typed
 * callable stored in function. The C form is wrapped in a lambda that checks the gradient's shape
 * and passes raw pointers.
 */
#include "Source/MotionPlanning/Optimization/DenseLiftRnToR.h"

namespace Kestrova::Robotics::MotionPlanning::Optimization {

DenseLiftRnToR::DenseLiftRnToR(int domainDimension, Callable callable)
	: AbstractFunction<Eigen::VectorXd, double>(domainDimension)
	, function(std::move(callable))
{}

DenseLiftRnToR::DenseLiftRnToR(int domainDimension, CCallable callable)
	: AbstractFunction<Eigen::VectorXd, double>(domainDimension)
	, function([callable = std::move(callable)](
				   const Eigen::Ref<const Eigen::VectorXd>& x, double& y, std::optional<DenseJacobianRef> J) {
		// The C callable writes n contiguous gradient values, so only a 1 x n gradient is passed
		// on. For example, x of size 3 needs a 1 x 3 J.
		if (J && (J->rows() != 1 || J->cols() != x.size()))
		{
			return false;
		}
		// Without a Jacobian the callable gets a null gradient pointer. The 1 is the scalar
		// output's size.
		return callable(static_cast<int>(x.size()), x.data(), 1, &y, J ? J->data() : nullptr);
	})
{}

bool DenseLiftRnToR::valueDoubleImpl(DomainArg x, double& y) const
{
	return function(x, y, std::nullopt);
}

bool DenseLiftRnToR::valueAndDifferentialDenseDoubleImpl(DomainArg x, double& y, DenseJacobianRef& J) const
{
	return function(x, y, J);
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization
