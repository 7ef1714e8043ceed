#pragma once

#include "Source/MotionPlanning/Optimization/AbstractFunction.h"

#include <optional>

namespace Kestrova::Robotics::MotionPlanning::Optimization {

/// Base of a function that computes its Jacobian sparsely: a dense request is
/// answered by evaluating into a buffer that carries the function's pattern
/// (fetched on the first request and kept) and expanding it. A derived class
/// supplies differentialSparsityStructure, codomainBufferImpl, the typed
/// valueImpl and the typed valueAndDifferentialSparseImpl, which must write every
/// stored entry on each call.
template <typename Domain, typename Codomain>
class AbstractFunctionSparseDifferential : public AbstractFunction<Domain, Codomain>
{
public:
	using typename AbstractFunctionTpl<Domain, Codomain>::DomainArg;
	using typename AbstractFunctionTpl<Domain, Codomain>::CodomainArg;
	using AbstractFunction<Domain, Codomain>::AbstractFunction;

	DifferentialType differentialType() const override { return Sparse; }

	bool valueAndDifferentialDenseImpl(DomainArg x, CodomainArg y, DenseJacobianRef& J) const override
	{
		J.setZero();
		if (!sparseDifferentialBuffer)
		{
			sparseDifferentialBuffer = this->differentialSparsityStructure();
			sparseDifferentialBuffer->makeCompressed();
		}
		if (sparseDifferentialBuffer->rows() != J.rows() || sparseDifferentialBuffer->cols() != J.cols())
		{
			return false;
		}
		SparseJacobianRef sparse(*sparseDifferentialBuffer);
		if (!this->valueAndDifferential(x, y, sparse))
		{
			return false;
		}
		copySparseIntoDense(*sparseDifferentialBuffer, J);
		return true;
	}

private:
	mutable std::optional<SparseMatrix> sparseDifferentialBuffer;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization
