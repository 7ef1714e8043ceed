#pragma once

#include "Source/MotionPlanning/IntervalPartitionXd.h"

#include <Eigen/Core>
#include <Eigen/SparseCore>

#include <cstddef>
#include <cstdint>

/// Linear maps on the value vector of a Polynomial as sparse matrices, each with
/// a get form (a new matrix) and a fill form (rewrites the coefficients of a
/// matrix of the same shape and pattern for another partition, allocating
/// nothing). Notation: n sub-intervals of lengths h_i, g = nglp points per
/// sub-interval, d coordinates, N = g*d*n values; coordinate c of point o of
/// sub-interval i has index (i*g + o)*d + c; a k-th derivative on sub-interval i
/// carries the factor (2/h_i)^k.
///
/// Patterns depend on n, g, d and the order only, never on the lengths. Fill
/// forms throw std::invalid_argument when the matrix has another shape or lacks
/// an entry of the pattern; get forms given an index out of range log an error
/// and return a matrix without entries.
namespace Kestrova::Robotics::MotionPlanning::PolynomialOperators {

using SparseMatrix = Eigen::SparseMatrix<double, Eigen::RowMajor, int>;
using SparseMatrixRef = Eigen::Ref<SparseMatrix, 0, Eigen::OuterStride<>>;

/// d x N: the value at the first point.
SparseMatrix getInitialPointMatrix(const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim);
/// d x N: the value at the last point.
SparseMatrix getFinalPointMatrix(const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim);
/// d x N: the value at the last point of sub-interval junction (0 <= junction < n).
SparseMatrix getLeftJunctionPointMatrix(
	const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim, std::uint64_t junction);
/// d x N: the order-th derivative at the start (order 0: the initial-point selector).
SparseMatrix getInitialPointDerivativeMatrix(
	const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order);
/// d x N: the order-th derivative at the end (order 0: the final-point selector).
SparseMatrix getFinalPointDerivativeMatrix(
	const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order);
/// N x N, block diagonal: the order-th derivative at every point.
SparseMatrix getDerivativeMatrix(
	const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order);
/// The same on count sub-intervals of length 2 starting at 0.
SparseMatrix getDerivativeMatrix(std::int64_t count, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order);
/// (d*(order+1)*(n-1)) x N: for derivative orders k = 0 .. order, every inner
/// break point j and coordinate c (row ((n-1)*k + j)*d + c), the k-th derivative
/// at the start of sub-interval j+1 minus that at the end of sub-interval j.
SparseMatrix getContinuityErrorMatrix(
	const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order);
/// (g*d) x (g*d): one sub-interval of length 2.
SparseMatrix getDerivativeMatrixSubIntervalBlock(std::uint64_t nglp, std::uint64_t dim, std::uint64_t order);
/// g*n entries, i*g + o = w_o*h_i/2: the quadrature of a one-coordinate polynomial.
Eigen::RowVectorXd getIntegralRowVector(const IntervalPartitionXd& partition, std::uint64_t nglp);

void fillInitialPointMatrix(const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim, SparseMatrixRef matrix);
void fillFinalPointMatrix(const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim, SparseMatrixRef matrix);
void fillLeftJunctionPointMatrix(
	const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim, std::uint64_t junction, SparseMatrixRef matrix);
void fillInitialPointDerivativeMatrix(
	const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order, SparseMatrixRef matrix);
void fillFinalPointDerivativeMatrix(
	const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order, SparseMatrixRef matrix);
void fillDerivativeMatrix(
	const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order, SparseMatrixRef matrix);
void fillContinuityErrorMatrix(
	const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order, SparseMatrixRef matrix);
/// Resizes the row vector only when its size differs from g*n.
void fillIntegralRowVector(const IntervalPartitionXd& partition, std::uint64_t nglp, Eigen::RowVectorXd& row);

/// Writable view of the 2g stored coefficients of the continuity row of
/// derivative order derivativeOrder >= 1, break point junction and coordinate
/// coordinate, in a compressed matrix with the pattern of getContinuityErrorMatrix.
/// order (the matrix's highest order) does not enter the result.
Eigen::Map<Eigen::RowVectorXd> getContinuityErrorRowForJunctionPoint(SparseMatrix& matrix, std::uint64_t numberOfIntervals,
	std::uint64_t nglp, std::uint64_t dim, std::uint64_t order, std::uint64_t junction, std::uint64_t coordinate,
	std::uint64_t derivativeOrder);

}  // namespace Kestrova::Robotics::MotionPlanning::PolynomialOperators
