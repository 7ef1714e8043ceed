/*
 * Drops the lengths from a Polynomial and outputs only its nIntervals·nglp·dim values. The
 * Jacobian is an identity shifted past the length columns.
 */
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/PolynomialWithPartitionToVectorOfCoefficients.h"

#include <Eigen/SparseCore>

#include <algorithm>
#include <vector>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition {

PolynomialWithPartitionToVectorOfCoefficients::PolynomialWithPartitionToVectorOfCoefficients(
	std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim)
	: FunctionPolToVec(nIntervals, nglp, dim, static_cast<int>(nIntervals * nglp * dim))
{}

PolynomialWithPartitionToVectorOfCoefficients::~PolynomialWithPartitionToVectorOfCoefficients() = default;

SparseMatrix PolynomialWithPartitionToVectorOfCoefficients::differentialSparsityStructure() const
{
	std::vector<Eigen::Triplet<double, int>> entries;
	entries.reserve(static_cast<std::size_t>(codomainDimension()));
	for (int i = 0; i < codomainDimension(); ++i)
	{
		// Output i is variable nIntervals + i. With 2 sub-intervals, output 0 depends on column 2,
		// and the length columns 0 and 1 stay empty.
		entries.emplace_back(i, static_cast<int>(nIntervals) + i, 1.0);
	}
	SparseMatrix pattern(codomainDimension(), domainDimension());
	pattern.setFromTriplets(entries.begin(), entries.end());
	// Compressed, matching the compressed J that the differential accepts.
	pattern.makeCompressed();
	return pattern;
}

bool PolynomialWithPartitionToVectorOfCoefficients::valueImpl(const Polynomial& x, Eigen::Ref<Eigen::VectorXd>& y) const
{
	if (!fits(x, y))
	{
		return false;
	}
	y = x.constValues;
	return true;
}

bool PolynomialWithPartitionToVectorOfCoefficients::valueAndDifferentialSparseImpl(
	const Polynomial& x, Eigen::Ref<Eigen::VectorXd>& y, SparseJacobianRef& J) const
{
	// One stored entry per output row, each the constant derivative 1.
	if (!valueImpl(x, y) || J.nonZeros() != codomainDimension() || !J.isCompressed())
	{
		return false;
	}
	std::fill_n(J.valuePtr(), J.nonZeros(), 1.0);
	return true;
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition
