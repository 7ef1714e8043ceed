/*
 * Helpers shared by the Polynomial operators to build and fill row-wise sparse Jacobians whose
 * columns are nIntervals lengths followed by the values. lengthAndShiftedPattern fixes the
 * pattern, and hasJacobianShape checks a given Jacobian against it. writeRow copies one row's
 * length entries and operator entries in exactly the pattern's order. lengthDerivative derives a
 * length entry from an operator row already filled for the current lengths.
 */
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/LengthJacobian.h"

#include "Host/Core/Log.h"

#include <Eigen/SparseCore>

#include <algorithm>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition {

SparseMatrix lengthAndShiftedPattern(
	const SparseMatrix& matrix, std::uint64_t nIntervals, const LengthColumnsOfRow& lengthColumns)
{
	const auto shift = static_cast<int>(nIntervals);
	std::vector<Eigen::Triplet<double, int>> entries;
	entries.reserve(static_cast<std::size_t>(matrix.nonZeros() + 2 * matrix.rows()));
	for (int row = 0; row < matrix.rows(); ++row)
	{
		// Length columns, all below nIntervals, come before the shifted operator columns in each
		// row, which is the order writeRow writes them in; duplicates would be summed by
		// setFromTriplets into one entry.
		for (int column : lengthColumns(row))
		{
			entries.emplace_back(row, column, 1.0);
		}
		for (SparseMatrix::InnerIterator it(matrix, row); it; ++it)
		{
			entries.emplace_back(row, shift + static_cast<int>(it.col()), 1.0);
		}
	}
	SparseMatrix pattern(matrix.rows(), shift + matrix.cols());
	pattern.setFromTriplets(entries.begin(), entries.end());
	pattern.makeCompressed();
	return pattern;
}

bool hasJacobianShape(const SparseJacobianRef& J, Eigen::Index rows, Eigen::Index cols, Eigen::Index nonZeros)
{
	// Compressed storage is required because writeRow reads each row's extent from outerIndexPtr.
	return J.rows() == rows && J.cols() == cols && J.isCompressed() && J.nonZeros() == nonZeros;
}

bool writeRow(SparseJacobianRef& J, Eigen::Index row, const std::vector<double>& lengthEntries, const SparseMatrix& matrix,
	Eigen::Index matrixRow)
{
	const int start = J.outerIndexPtr()[row];
	const int count = J.outerIndexPtr()[row + 1] - start;
	const int matrixStart = matrix.outerIndexPtr()[matrixRow];
	const int matrixCount = matrix.outerIndexPtr()[matrixRow + 1] - matrixStart;
	// A count mismatch, as when the Jacobian was built from another pattern, fails before any
	// value is written.
	if (count != static_cast<int>(lengthEntries.size()) + matrixCount)
	{
		return false;
	}
	double* target = std::copy(lengthEntries.begin(), lengthEntries.end(), J.valuePtr() + start);
	std::copy_n(matrix.valuePtr() + matrixStart, matrixCount, target);
	return true;
}

double lengthDerivative(
	const SparseMatrix& matrix, Eigen::Index matrixRow, const Polynomial& p, std::uint64_t scaleOrder, std::uint64_t k)
{
	if (scaleOrder == 0)
	{
		return 0.0;
	}
	const auto valuesPerInterval = static_cast<Eigen::Index>(p.numberOfGLPoints() * p.codomainDimension());
	double sum = 0.0;
	for (SparseMatrix::InnerIterator it(matrix, matrixRow); it; ++it)
	{
		if (static_cast<std::uint64_t>(it.col() / valuesPerInterval) == k)
		{
			sum += it.value() * p.constValues[it.col()];
		}
	}
	// With sum the part of the row on sub-interval k, which scales as h_k^(-q), its derivative by
	// h_k is -q·sum/h_k; for example q 2, sum 3 and h_k 1.5 give -4.
	return -static_cast<double>(scaleOrder) * sum / p.intervalPartition().constSubIntervalLengths[static_cast<Eigen::Index>(k)];
}

IntervalPartitionXd unitPartition(std::uint64_t nIntervals)
{
	return IntervalPartitionXd(0.0, static_cast<double>(nIntervals), static_cast<int>(nIntervals));
}

void logError(const std::string& message)
{
	if (Log::isAccepted(Log::Error, ""))
	{
		Log::log(Log::Error, "", message);
	}
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition
