/*
 * Exposes a polynomial's value vector as the operator output, nglp*dim*n long, with an identity
 * Jacobian whose coefficients are all written as 1.
 */
#include "Source/MotionPlanning/Optimization/PolynomialOperators/PolynomialToVector.h"

#include "Source/MotionPlanning/Optimization/PolynomialOperators/OperatorMatrix.h"

#include <algorithm>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators {

PolynomialToVector::PolynomialToVector(std::uint64_t n, std::uint64_t nglp, std::uint64_t dim)
	: FunctionPolToVec(n, nglp, dim, static_cast<int>(nglp * dim * n))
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
	if (!hasShape(x, n, nglp, dim) || y.size() != codomainDimension())
	{
		return false;
	}
	y = x.constValues;
	return true;
}

bool PolynomialToVector::valueAndDifferentialSparseImpl(
	const Polynomial& x, Eigen::Ref<Eigen::VectorXd>& y, SparseJacobianRef& J) const
{
	// One entry per column matches the identity pattern. The J checks come before valueImpl, so a
	// wrong J leaves y untouched as well.
	if (J.nonZeros() != domainDimension() || !J.isCompressed() || !valueImpl(x, y))
	{
		return false;
	}
	// Only the values are written; J's indices are taken to be those of the identity structure.
	std::fill_n(J.valuePtr(), J.nonZeros(), 1.0);
	return true;
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators
