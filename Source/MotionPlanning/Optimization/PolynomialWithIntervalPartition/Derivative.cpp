/*
 * Computes the order-th derivative of a Polynomial sub-interval by sub-interval, together with its
 * sparse Jacobian over lengths followed by values. The output copies the input's nIntervals
 * lengths and then holds the derivative values. Its Jacobian therefore starts with an identity
 * block on the length rows. Below that, each value row carries one length column followed by the
 * operator matrix's entries shifted right by nIntervals. valueImpl refills the operator matrix for
 * the input's partition, and the Jacobian pass reads those entries, so it runs valueImpl first.
 */
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/Derivative.h"

#include "Source/MotionPlanning/Optimization/PolynomialOperators/OperatorMatrix.h"
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/LengthJacobian.h"
#include "Source/MotionPlanning/PolynomialOperators.h"

#include <Eigen/SparseCore>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition {
namespace {

namespace Matrices = ::Kestrova::Robotics::MotionPlanning::PolynomialOperators;

}  // namespace

Derivative::Derivative(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order)
	: FunctionPolToPol(nIntervals, nglp, dim, dim)
	, order(order)
	, matrix(Matrices::getDerivativeMatrix(static_cast<std::int64_t>(nIntervals), nglp, dim, order))
{}

Derivative::~Derivative() = default;

SparseMatrix Derivative::differentialSparsityStructure() const
{
	// Operator row r belongs to sub-interval r / (nglp·dimOut), which is that row's only length
	// column; with nglp 4 and dimOut 2, row 9 maps to sub-interval 1.
	const auto valuesPerInterval = static_cast<int>(nglp * dimOut);
	const SparseMatrix valueRows = lengthAndShiftedPattern(
		matrix, nIntervals, [&](Eigen::Index row) { return std::vector<int>{static_cast<int>(row) / valuesPerInterval}; });
	std::vector<Eigen::Triplet<double, int>> entries;
	entries.reserve(static_cast<std::size_t>(valueRows.nonZeros()) + nIntervals);
	const auto lengths = static_cast<int>(nIntervals);
	// Output lengths equal input lengths, so each of the first nIntervals rows holds one diagonal
	// entry.
	for (int i = 0; i < lengths; ++i)
	{
		entries.emplace_back(i, i, 1.0);
	}
	for (int row = 0; row < valueRows.rows(); ++row)
	{
		for (SparseMatrix::InnerIterator it(valueRows, row); it; ++it)
		{
			// Value rows sit below the nIntervals length rows; their columns already carry the
			// nIntervals shift from lengthAndShiftedPattern.
			entries.emplace_back(lengths + row, static_cast<int>(it.col()), 1.0);
		}
	}
	SparseMatrix pattern(codomainDimension(), domainDimension());
	pattern.setFromTriplets(entries.begin(), entries.end());
	pattern.makeCompressed();
	return pattern;
}

bool Derivative::valueImpl(const Polynomial& x, Polynomial& y) const
{
	if (!PolynomialOperators::hasShape(x, nIntervals, nglp, dimIn) || !PolynomialOperators::hasShape(y, nIntervals, nglp, dimOut))
	{
		return false;
	}
	// The entries depend on the current lengths, so they are rewritten before the product.
	Matrices::fillDerivativeMatrix(x.intervalPartition(), nglp, dimIn, order, Matrices::SparseMatrixRef(matrix));
	y.intervalPartition() = x.intervalPartition();
	y.values.noalias() = matrix * x.constValues;
	return true;
}

bool Derivative::valueAndDifferentialSparseImpl(const Polynomial& x, Polynomial& y, SparseJacobianRef& J) const
{
	if (!valueImpl(x, y) || J.rows() != codomainDimension() || J.cols() != domainDimension() || !J.isCompressed())
	{
		return false;
	}
	const auto lengths = static_cast<Eigen::Index>(nIntervals);
	for (Eigen::Index i = 0; i < lengths; ++i)
	{
		const int start = J.outerIndexPtr()[i];
		const int end = J.outerIndexPtr()[i + 1];
		// Searches length row i's stored columns for the diagonal; the search fails unless the
		// Jacobian was built from differentialSparsityStructure.
		const int* found = std::lower_bound(J.innerIndexPtr() + start, J.innerIndexPtr() + end, static_cast<int>(i));
		if (found == J.innerIndexPtr() + end || *found != i)
		{
			logError("row empty");
			return false;
		}
		J.valuePtr()[found - J.innerIndexPtr()] = 1.0;
	}
	const auto valuesPerInterval = static_cast<Eigen::Index>(nglp * dimOut);
	for (Eigen::Index row = 0; row < matrix.rows(); ++row)
	{
		const int stored = J.outerIndexPtr()[lengths + row + 1] - J.outerIndexPtr()[lengths + row];
		if (stored == 0)
		{
			logError("row empty");
			return false;
		}
		const auto k = static_cast<std::uint64_t>(row / valuesPerInterval);
		if (!writeRow(J, lengths + row, {lengthDerivative(matrix, row, x, order, k)}, matrix, row))
		{
			logError(" dev matrix empty");
			return false;
		}
	}
	return true;
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition
