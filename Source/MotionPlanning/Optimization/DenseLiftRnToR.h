#pragma once

#include "Source/MotionPlanning/Optimization/AbstractFunctionRnToR.h"

#include <functional>
#include <optional>

namespace Kestrova::Robotics::MotionPlanning::Optimization {

/// A scalar function R^n -> R made from a callable that writes the value and,
/// when given one, the gradient as a 1 x n Jacobian.
class DenseLiftRnToR : public AbstractFunction<Eigen::VectorXd, double>
{
public:
	using Callable = std::function<bool(const Eigen::Ref<const Eigen::VectorXd>&, double&, std::optional<DenseJacobianRef>)>;
	/// (n, point, 1, value, gradient or null).
	using CCallable = std::function<bool(int, const double*, int, double*, double*)>;

	DenseLiftRnToR(int domainDimension, Callable callable);
	/// The C form needs a contiguous gradient of the point's size; others are refused.
	DenseLiftRnToR(int domainDimension, CCallable callable);

	bool valueDoubleImpl(DomainArg x, double& y) const override;
	bool valueAndDifferentialDenseDoubleImpl(DomainArg x, double& y, DenseJacobianRef& J) const override;

private:
	Callable function;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization
