/*
 * Supplies the sparse defaults. A dense request is served by evaluating into a cached sparse
 * matrix with the function's own pattern, then expanding that matrix into the dense Jacobian.
 */
#include "Source/MotionPlanning/Optimization/FunctionRnToRmSparseDifferential.h"

namespace Kestrova::Robotics::MotionPlanning::Optimization {

DifferentialType FunctionRnToRmSparseDifferential::differentialType() const
{
	return Sparse;
}

bool FunctionRnToRmSparseDifferential::valueAndDifferentialDenseImpl(DomainArg x, CodomainArg y, DenseJacobianRef& J) const
{
	if (!fitsDimension(x.size(), domainDimension()) || !fitsDimension(J.cols(), domainDimension()) ||
		!fitsDimension(y.size(), codomainDimension()) || !fitsDimension(J.rows(), codomainDimension()))
	{
		return false;
	}
	J.setZero();
	// The pattern is fetched and compressed once, then reused as the buffer of every dense
	// request. It is mutable so the const call can fill it.
	if (!cachedPattern)
	{
		cachedPattern = differentialSparsityStructure();
		cachedPattern->makeCompressed();
	}
	// A pattern whose shape differs from J's is refused, after J has already been zeroed.
	if (cachedPattern->rows() != J.rows() || cachedPattern->cols() != J.cols())
	{
		return false;
	}
	SparseJacobianRef sparse(*cachedPattern);
	// The cached matrix's stored values are overwritten in place on each call.
	if (!Tpl::valueAndDifferential(x, y, sparse))
	{
		return false;
	}
	copySparseIntoDense(*cachedPattern, J);
	return true;
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization
