/*
 * Builds block-diagonal sparse matrices for the integral norm of a partition with nglp collocation
 * points per sub-interval and dim values per point. The four entry points cover refilling a
 * caller's matrix, building one with a constant weight, building one with a weight per point from
 * a callback, and building the inverse. All of them walk the points through forEachBlock, which
 * reads the shared quadrature weights and yields each point's scale and block offset. fillBlocks
 * turns this into per-entry writes through the assign overload that matches the matrix type.
 */
#include "Source/MotionPlanning/IntegralNormMatrices.h"

#include "Host/Core/Log.h"
#include "Source/MotionPlanning/GLCollocationData.h"

#include <Eigen/Cholesky>

#include <algorithm>
#include <string>

namespace Kestrova::Robotics::MotionPlanning::PolynomialOperators {
namespace {

const char* const logCategory = "Robotics.MotionPlanning.Polynomial.Operators";

void logError(const std::string& message)
{
	if (Log::isAccepted(Log::Error, logCategory))
	{
		Log::log(Log::Error, logCategory, message);
	}
}

/// The weight must be d x d; its rows are checked too, since every one of them is read.
bool weightFits(const NormWeight& weight, std::uint64_t dim)
{
	const auto d = static_cast<Eigen::Index>(dim);
	// An absent weight always fits, because the blocks then use the identity.
	return !weight || (weight->cols() == d && weight->rows() == d);
}

Eigen::Index valueCount(const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim)
{
	// For 3 sub-intervals, 4 points and d = 2 this gives 24, the side of every matrix built here.
	return static_cast<Eigen::Index>(partition.size() * nglp * dim);
}

/// Assigns a value at (row, col) of a view, which can only take entries its
/// pattern holds: false when (row, col) is not stored.
bool assign(SparseMatrixRef& matrix, Eigen::Index row, Eigen::Index col, double value)
{
	// The outer index is read as the row, so the view is treated as row-major compressed storage.
	// begin and end bound the column indices stored in that row, which lower_bound needs to be
	// sorted.
	const int* begin = matrix.innerIndexPtr() + matrix.outerIndexPtr()[row];
	const int* end = matrix.innerIndexPtr() + matrix.outerIndexPtr()[row + 1];
	const int* found = std::lower_bound(begin, end, static_cast<int>(col));
	if (found == end || *found != col)
	{
		return false;
	}
	// The offset of the found index from innerIndexPtr is the position of the same entry in
	// valuePtr.
	matrix.valuePtr()[found - matrix.innerIndexPtr()] = value;
	return true;
}

bool assign(SparseMatrix& matrix, Eigen::Index row, Eigen::Index col, double value)
{
	// coeffRef inserts a missing entry, so an owned matrix never lacks a position and this
	// overload always reports success.
	matrix.coeffRef(row, col) = value;
	return true;
}

/// Visits every point's block with its scale h_i*w_o/2 and its first index b.
template <typename Visit>
void forEachBlock(const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim, Visit visit)
{
	const Eigen::VectorXd& weights = Collocation::collocationData(nglp)->weights;
	const auto g = static_cast<Eigen::Index>(nglp);
	const auto d = static_cast<Eigen::Index>(dim);
	for (Eigen::Index i = 0; i < static_cast<Eigen::Index>(partition.size()); ++i)
	{
		const double length = partition.constSubIntervalLengths[i];
		for (Eigen::Index o = 0; o < g; ++o)
		{
			// Example: with g = 3 and d = 2, point 2 of sub-interval 1 starts at b = (1*3 + 2)*2 =
			// 10 and covers rows and columns 10 and 11.
			visit(length, weights[o], (i * g + o) * d);
		}
	}
}

/// The block of a point: the diagonal without a weight, all d^2 entries with one.
/// False when the matrix lacks an entry of the blocks.
template <typename Matrix, typename BlockValue>
bool fillBlocks(const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim, bool weighted, Matrix& matrix,
	BlockValue blockValue)
{
	const auto d = static_cast<Eigen::Index>(dim);
	bool complete = true;
	forEachBlock(partition, nglp, dim, [&](double length, double weight, Eigen::Index b) {
		for (Eigen::Index r = 0; r < d; ++r)
		{
			// Without a weight, s runs only from r to r, so each block writes just its d diagonal
			// entries.
			for (Eigen::Index s = weighted ? 0 : r; s < (weighted ? d : r + 1); ++s)
			{
				// assign is evaluated before the && so that a missing entry does not stop later
				// writes. Every entry in the pattern is still set, and the flag only records that
				// one was absent.
				complete = assign(matrix, b + r, b + s, blockValue(length, weight, r, s)) && complete;
			}
		}
	});
	return complete;
}

template <typename Matrix>
bool fillIntegralNormMatrixTlp(
	const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim, const NormWeight& weight, Matrix& matrix)
{
	const Eigen::Index n = valueCount(partition, nglp, dim);
	// A size mismatch returns false without a log message, unlike the weight check below.
	if (matrix.rows() != n || matrix.cols() != n)
	{
		return false;
	}
	if (!weightFits(weight, dim))
	{
		logError("Mismatch in norm matrix size.");
		return false;
	}
	const bool complete = fillBlocks(
		partition, nglp, dim, weight.has_value(), matrix, [&](double length, double w, Eigen::Index r, Eigen::Index s) {
			// Example: a sub-interval of length 0.5 and a point weight of 1/3, with no W, put 0.5
			// * 1/3 * 0.5 = 1/12 on the diagonal.
			return length * w * 0.5 * (weight ? (*weight)(r, s) : 1.0);
		});
	if (!complete)
	{
		logError("The matrix lacks entries of the integral-norm pattern");
	}
	return complete;
}

}  // namespace

bool fillIntegralNormMatrix(
	const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim, SparseMatrixRef matrix, NormWeight weight)
{
	return fillIntegralNormMatrixTlp(partition, nglp, dim, weight, matrix);
}

std::optional<SparseMatrix> getIntegralNormMatrix(
	const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim, NormWeight weight)
{
	const Eigen::Index n = valueCount(partition, nglp, dim);
	SparseMatrix matrix(n, n);
	// Reserving d entries per outer vector with a weight, and one without, lets coeffRef insert
	// the whole block pattern without moving earlier entries.
	matrix.reserve(Eigen::VectorXi::Constant(n, weight ? static_cast<int>(dim) : 1));
	// The matrix was just built n x n, so a false return here can only come from a weight that is
	// not d x d.
	if (!fillIntegralNormMatrixTlp(partition, nglp, dim, weight, matrix))
	{
		return std::nullopt;
	}
	matrix.makeCompressed();
	return matrix;
}

std::optional<SparseMatrix> getIntegralNormMatrix(std::uint64_t count, std::uint64_t nglp, std::uint64_t dim, NormWeight weight)
{
	return getIntegralNormMatrix(
		IntervalPartitionXd(0.0, 2.0 * static_cast<double>(count), static_cast<int>(count)), nglp, dim, weight);
}

std::optional<SparseMatrix> getIntegralNormMatrix(const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim,
	const Eigen::Ref<const Eigen::VectorXd>& values, const NormWeightCallback& weight)
{
	const Eigen::Index n = valueCount(partition, nglp, dim);
	if (values.size() != n)
	{
		logError("The value vector has " + std::to_string(values.size()) + " entries instead of " + std::to_string(n) +
			" for the integral-norm matrix");
		return std::nullopt;
	}
	const auto d = static_cast<Eigen::Index>(dim);
	SparseMatrix matrix(n, n);
	matrix.reserve(Eigen::VectorXi::Constant(n, static_cast<int>(dim)));
	// One buffer serves every point, so the callback must overwrite every entry; otherwise the
	// previous point's values end up in this block.
	DenseRowMajorMatrix buffer(d, d);
	bool abandoned = false;
	forEachBlock(partition, nglp, dim, [&](double length, double w, Eigen::Index b) {
		// After one callback returns false, later points skip the callback and the whole result is
		// discarded.
		if (abandoned || !weight(values.segment(b, d), buffer))
		{
			abandoned = true;
			return;
		}
		for (Eigen::Index r = 0; r < d; ++r)
		{
			for (Eigen::Index s = 0; s < d; ++s)
			{
				matrix.coeffRef(b + r, b + s) = length * w * 0.5 * buffer(r, s);
			}
		}
	});
	if (abandoned)
	{
		return std::nullopt;
	}
	matrix.makeCompressed();
	return matrix;
}

std::optional<SparseMatrix> getIntegralNormInverseMatrix(
	const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim, NormWeight weight)
{
	if (!weightFits(weight, dim))
	{
		logError("Mis_match in norm _matrix size.");
		return std::nullopt;
	}
	DenseRowMajorMatrix inverseWeight;
	if (weight)
	{
		// info() reports failure when the weight is not positive definite; the factorisation reads
		// only the lower triangle of the weight.
		const Eigen::LLT<DenseRowMajorMatrix> factorisation{DenseRowMajorMatrix(*weight)};
		if (factorisation.info() != Eigen::Success)
		{
			logError("The weight of the integral norm is not symmetric positive definite; it has no inverse norm matrix");
			return std::nullopt;
		}
		inverseWeight = factorisation.solve(DenseRowMajorMatrix::Identity(weight->rows(), weight->cols()));
	}
	const Eigen::Index n = valueCount(partition, nglp, dim);
	SparseMatrix matrix(n, n);
	matrix.reserve(Eigen::VectorXi::Constant(n, weight ? static_cast<int>(dim) : 1));
	fillBlocks(partition, nglp, dim, weight.has_value(), matrix, [&](double length, double w, Eigen::Index r, Eigen::Index s) {
		// M is block diagonal, so its inverse is the inverse of each block: (h*w/2*W)^-1 = (2/w)/h
		// * W^-1. For h = 2 and w = 1 this is W^-1 itself.
		return (2.0 / w) / length * (weight ? inverseWeight(r, s) : 1.0);
	});
	matrix.makeCompressed();
	return matrix;
}

}  // namespace Kestrova::Robotics::MotionPlanning::PolynomialOperators
