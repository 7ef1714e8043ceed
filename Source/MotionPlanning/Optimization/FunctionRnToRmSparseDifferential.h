#pragma once

#include "Source/MotionPlanning/Optimization/AbstractFunctionRnToRm.h"

#include <optional>

namespace Kestrova::Robotics::MotionPlanning::Optimization {

/// Base of an R^n -> R^m function that computes its Jacobian sparsely; a dense
/// request evaluates into the cached pattern (fetched on the first request) and
/// expands it. Subclasses supply differentialSparsityStructure, the typed
/// valueImpl and valueAndDifferentialSparseImpl, which must write every stored entry.
class FunctionRnToRmSparseDifferential : public AbstractFunction<Eigen::VectorXd, Eigen::VectorXd>
{
public:
	using AbstractFunction<Eigen::VectorXd, Eigen::VectorXd>::AbstractFunction;

	DifferentialType differentialType() const override;
	bool valueAndDifferentialDenseImpl(DomainArg x, CodomainArg y, DenseJacobianRef& J) const override;

private:
	mutable std::optional<SparseMatrix> cachedPattern;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization
