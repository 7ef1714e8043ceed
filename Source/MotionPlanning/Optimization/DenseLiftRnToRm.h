#pragma once

#include "Source/MotionPlanning/Optimization/FunctionRnToRmDenseDifferential.h"

#include <functional>
#include <optional>

namespace Kestrova::Robotics::MotionPlanning::Optimization {

/// An R^n -> R^m function made from a callable that writes the value and, when
/// given a Jacobian, the dense Jacobian. An empty optional asks for the value only.
class DenseLiftRnToRm : public FunctionRnToRmDenseDifferential
{
public:
	using Callable = std::function<bool(
		const Eigen::Ref<const Eigen::VectorXd>&, Eigen::Ref<Eigen::VectorXd>, std::optional<DenseJacobianRef>)>;
	/// (n, point, m, value, Jacobian or null); the Jacobian is m * n contiguous row-major values.
	using CCallable = std::function<bool(int, const double*, int, double*, double*)>;

	DenseLiftRnToRm(int domainDimension, int codomainDimension, Callable callable);
	/// The C form needs contiguous Jacobians of exactly the point's and value's
	/// sizes; other Jacobians are refused.
	DenseLiftRnToRm(int domainDimension, int codomainDimension, CCallable callable);

	bool valueImpl(DomainArg x, CodomainArg y) const override;
	bool valueAndDifferentialDenseImpl(DomainArg x, CodomainArg y, DenseJacobianRef& J) const override;

private:
	Callable function;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization
