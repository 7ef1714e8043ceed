#pragma once

#include "Source/MotionPlanning/IntervalPartitionXd.h"
#include "Source/MotionPlanning/Optimization/FunctionTypes.h"
#include "Source/MotionPlanning/Polynomial.h"

#include <Eigen/Core>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/// Helpers shared by the operators whose variables are the sub-interval lengths
/// followed by the collocation values: their Jacobian rows store the length
/// columns first (all below nIntervals) and then a row of an operator matrix
/// shifted past the length columns.
namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition {

/// The length columns stored in a given row of a pattern, ascending.
using LengthColumnsOfRow = std::function<std::vector<int>(Eigen::Index row)>;

/// For every row of matrix: the row's length columns, then the matrix's row at
/// nIntervals + column. The result has matrix.rows() rows, every stored value 1.
SparseMatrix lengthAndShiftedPattern(
	const SparseMatrix& matrix, std::uint64_t nIntervals, const LengthColumnsOfRow& lengthColumns);

/// True when J has the given shape, is compressed and stores nonZeros entries.
bool hasJacobianShape(const SparseJacobianRef& J, Eigen::Index rows, Eigen::Index cols, Eigen::Index nonZeros);

/// Writes row `row` of J: the length entries, then the coefficients of row
/// matrixRow of matrix. False (the row partly written) when the row of J does
/// not store exactly that many entries.
bool writeRow(SparseJacobianRef& J, Eigen::Index row, const std::vector<double>& lengthEntries, const SparseMatrix& matrix,
	Eigen::Index matrixRow);

/// The derivative with respect to the length of sub-interval k of row matrixRow
/// of matrix times the values, for a matrix whose coefficients on sub-interval k
/// scale with len_k^(-scaleOrder) (a derivative of that order).
double lengthDerivative(
	const SparseMatrix& matrix, Eigen::Index matrixRow, const Polynomial& p, std::uint64_t scaleOrder, std::uint64_t k);

/// nIntervals sub-intervals of length 1 from 0: the partition the operator
/// matrices are built on before the real lengths fill them in.
IntervalPartitionXd unitPartition(std::uint64_t nIntervals);

/// Logs an error with an empty category when the host log accepts it.
void logError(const std::string& message);

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition
