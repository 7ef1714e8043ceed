#pragma once

#include "Source/MotionPlanning/Optimization/AbstractFunction.h"

namespace Kestrova::Robotics::MotionPlanning::Optimization {

/// Base of a function that computes its Jacobian densely: it states the full
/// pattern and answers a sparse request by letting the dense operation write
/// straight into the sparse Jacobian's value array. A derived class supplies
/// codomainBufferImpl, the typed valueImpl and the typed valueAndDifferentialDenseImpl.
template <typename Domain, typename Codomain>
class AbstractFunctionDenseDifferential : public AbstractFunction<Domain, Codomain>
{
public:
	using typename AbstractFunctionTpl<Domain, Codomain>::DomainArg;
	using typename AbstractFunctionTpl<Domain, Codomain>::CodomainArg;
	using AbstractFunction<Domain, Codomain>::AbstractFunction;

	DifferentialType differentialType() const override { return Dense; }

	SparseMatrix differentialSparsityStructure() const override
	{
		return fullSparsityPattern(this->codomainDimension(), this->domainDimension());
	}

	/// J must carry the full pattern of its shape; any other J is refused, since
	/// the dense view of its value array would not fit.
	bool valueAndDifferentialSparseImpl(DomainArg x, CodomainArg y, SparseJacobianRef& J) const override
	{
		if (!fitsDimension(J.rows(), this->codomainDimension()) || !fitsDimension(J.cols(), this->domainDimension()) ||
			!hasFullPattern(J))
		{
			return false;
		}
		DenseJacobianRef dense(denseViewOfFullPattern(J));
		return this->valueAndDifferential(x, y, dense);
	}
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization
