/*
 * Reads a flat vector as the values of a polynomial on the partition kept at construction, the
 * reverse of PolynomialToVector, with an identity Jacobian.
 */
#include "Source/MotionPlanning/Optimization/PolynomialOperators/VectorToPolynomial.h"

#include "Source/MotionPlanning/Optimization/PolynomialOperators/OperatorMatrix.h"

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators {

VectorToPolynomial::VectorToPolynomial(IntervalPartitionXd partition, std::uint64_t nglp, std::uint64_t dim)
	: FunctionVecToPol(static_cast<int>(nglp * dim * partition.size()), partition.size(), nglp, dim)
	, partition(std::move(partition))
{}

VectorToPolynomial::~VectorToPolynomial() = default;

SparseMatrix VectorToPolynomial::differentialSparsityStructure() const
{
	SparseMatrix identity(codomainDimension(), domainDimension());
	identity.setIdentity();
	return identity;
}

bool VectorToPolynomial::valueImpl(const Eigen::Ref<const Eigen::VectorXd>& x, Polynomial& y) const
{
	// y must already have the operator's shape; only its partition and its values are rewritten.
	if (x.size() != domainDimension() || !hasShape(y, n, nglp, dim))
	{
		return false;
	}
	// Replaces whatever lengths y held with the stored partition.
	y.intervalPartition() = partition;
	y.values = x;
	return true;
}

bool VectorToPolynomial::valueAndDifferentialSparseImpl(
	const Eigen::Ref<const Eigen::VectorXd>& x, Polynomial& y, SparseJacobianRef& J) const
{
	// Same check order as PolynomialToVector: J is validated before y is written.
	if (J.nonZeros() != domainDimension() || !J.isCompressed() || !valueImpl(x, y))
	{
		return false;
	}
	std::fill_n(J.valuePtr(), J.nonZeros(), 1.0);
	return true;
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators
