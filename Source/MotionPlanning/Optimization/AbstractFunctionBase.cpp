/*
 * Forwards each non-virtual type-erased front end to its pure virtual implementation, passing the
 * by-value arguments on as lvalue references. The variant form dispatches on the index of the
 * alternative it holds, dense or sparse, and returns false for any other index.
 */
#include "Source/MotionPlanning/Optimization/AbstractFunctionBase.h"

namespace Kestrova::Robotics::MotionPlanning::Optimization {

bool AbstractFunctionBase::value(AnyConstRef x, AnyRef y) const
{
	return valueImpl(x, y);
}

bool AbstractFunctionBase::valueAndDifferential(AnyConstRef x, AnyRef y, DenseJacobianRef J) const
{
	return valueAndDifferentialDenseImpl(x, y, J);
}

bool AbstractFunctionBase::valueAndDifferential(AnyConstRef x, AnyRef y, SparseJacobianRef J) const
{
	return valueAndDifferentialSparseImpl(x, y, J);
}

bool AbstractFunctionBase::valueAndVariantDifferential(
	AnyConstRef x, AnyRef y, std::variant<DenseJacobianRef, SparseJacobianRef> J) const
{
	switch (J.index())
	{
		case Dense: return valueAndDifferential(std::move(x), std::move(y), std::get<Dense>(J));
		case Sparse: return valueAndDifferential(std::move(x), std::move(y), std::get<Sparse>(J));
		default: return false;
	}
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization
