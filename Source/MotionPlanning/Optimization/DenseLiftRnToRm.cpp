/*
 * Turns a typed or C-style callable into an R^n -> R^m function. The C form is wrapped in a lambda
 * that checks the Jacobian's shape and layout, then passes sizes and raw pointers.
 */
#include "Source/MotionPlanning/Optimization/DenseLiftRnToRm.h"

namespace Kestrova::Robotics::MotionPlanning::Optimization {

DenseLiftRnToRm::DenseLiftRnToRm(int domainDimension, int codomainDimension, Callable callable)
	: FunctionRnToRmDenseDifferential(domainDimension, codomainDimension)
	, function(std::move(callable))
{}

DenseLiftRnToRm::DenseLiftRnToRm(int domainDimension, int codomainDimension, CCallable callable)
	: FunctionRnToRmDenseDifferential(domainDimension, codomainDimension)
	, function([callable = std::move(callable)](
				   const Eigen::Ref<const Eigen::VectorXd>& x, Eigen::Ref<Eigen::VectorXd> y, std::optional<DenseJacobianRef> J) {
		// The C callable fills m * n values in one block. A multi-row J whose outer stride differs
		// from its column count has gaps between rows and is refused. For example, y of size 2 and
		// x of size 3 need a 2 x 3 J with stride 3, while a single-row J needs no stride check.
		if (J && (J->rows() != y.size() || J->cols() != x.size() || (J->rows() > 1 && J->outerStride() != J->cols())))
		{
			return false;
		}
		return callable(static_cast<int>(x.size()), x.data(), static_cast<int>(y.size()), y.data(), J ? J->data() : nullptr);
	})
{}

bool DenseLiftRnToRm::valueImpl(DomainArg x, CodomainArg y) const
{
	return function(x, y, std::nullopt);
}

bool DenseLiftRnToRm::valueAndDifferentialDenseImpl(DomainArg x, CodomainArg y, DenseJacobianRef& J) const
{
	return function(x, y, J);
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization
