/*
 * Supplies the dense defaults: the differential type is Dense and the pattern is full. A sparse
 * request is served by viewing the sparse matrix's value array as a dense matrix and calling the
 * dense implementation.
 */
#include "Source/MotionPlanning/Optimization/FunctionRnToRmDenseDifferential.h"

namespace Kestrova::Robotics::MotionPlanning::Optimization {

DifferentialType FunctionRnToRmDenseDifferential::differentialType() const
{
	return Dense;
}

SparseMatrix FunctionRnToRmDenseDifferential::differentialSparsityStructure() const
{
	return fullSparsityPattern(codomainDimension(), domainDimension());
}

bool FunctionRnToRmDenseDifferential::valueAndDifferentialSparseImpl(DomainArg x, CodomainArg y, SparseJacobianRef& J) const
{
	// Only a full pattern stores every entry. Without it, the value array could not stand for the
	// whole matrix.
	if (!fitsDimension(J.rows(), codomainDimension()) || !fitsDimension(J.cols(), domainDimension()) || !hasFullPattern(J))
	{
		return false;
	}
	// The dense implementation writes through this view into J's stored values.
	DenseJacobianRef dense(denseViewOfFullPattern(J));
	return valueAndDifferentialDenseImpl(x, y, dense);
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization
