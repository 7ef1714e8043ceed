#pragma once

#include "Source/MotionPlanning/Optimization/AbstractFunctionRnToRm.h"

namespace Kestrova::Robotics::MotionPlanning::Optimization {

/// Base of an R^n -> R^m function that computes its Jacobian densely: full
/// pattern, and the sparse Jacobian written through a dense view of its value
/// array. Subclasses supply the typed valueImpl and valueAndDifferentialDenseImpl.
class FunctionRnToRmDenseDifferential : public AbstractFunction<Eigen::VectorXd, Eigen::VectorXd>
{
public:
	using AbstractFunction<Eigen::VectorXd, Eigen::VectorXd>::AbstractFunction;

	DifferentialType differentialType() const override;
	SparseMatrix differentialSparsityStructure() const override;
	/// J must carry the full pattern of its shape; any other J is refused.
	bool valueAndDifferentialSparseImpl(DomainArg x, CodomainArg y, SparseJacobianRef& J) const override;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization
