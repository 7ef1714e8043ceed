/*
 * Flattens a Polynomial into [lengths; values], the layout of the variable vector. The Jacobian is
 * the identity, with every stored entry set to 1.
 */
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/PolynomialToVector.h"

#include <algorithm>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition {

// One length plus nglp·dim values per sub-interval, e.g. 2·(3·2 + 1) = 14 for 2 sub-intervals, 3
// points and dim 2.
PolynomialToVector::PolynomialToVector(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim)
	: FunctionPolToVec(nIntervals, nglp, dim, static_cast<int>(nIntervals * (nglp * dim + 1)))
{}

PolynomialToVector::~PolynomialToVector() = default;

SparseMatrix PolynomialToVector::differentialSparsityStructure() const
{
	SparseMatrix identity(codomainDimension(), domainDimension());
	identity.setIdentity();
	return identity;
}

bool PolynomialToVector::valueImpl(const Polynomial& x, Eigen::Ref<Eigen::VectorXd>& y) const
{
	if (!fits(x, y))
	{
		return false;
	}
	const auto lengthCount = static_cast<Eigen::Index>(nIntervals);
	y.head(lengthCount) = x.intervalPartition().constSubIntervalLengths;
	// The tail takes every remaining entry, so the values must number nIntervals·nglp·dim for the
	// sizes to agree.
	y.tail(y.size() - lengthCount) = x.constValues;
	return true;
}

bool PolynomialToVector::valueAndDifferentialSparseImpl(
	const Polynomial& x, Eigen::Ref<Eigen::VectorXd>& y, SparseJacobianRef& J) const
{
	if (!valueImpl(x, y) || J.nonZeros() != domainDimension() || !J.isCompressed())
	{
		return false;
	}
	// With the identity pattern each stored entry is a diagonal 1, so only the stored count and
	// compression are checked.
	std::fill_n(J.valuePtr(), J.nonZeros(), 1.0);
	return true;
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition
