/*
 * Builds the sparse linear maps that act on a Polynomial's value vector: point selectors, endpoint
 * derivatives, the block-diagonal derivative, the junction continuity error and the quadrature
 * row. Each matrix is described once by a templated filler that walks its pattern and calls
 * setEntry. The get forms run that filler on a freshly reserved SparseMatrix, where entries are
 * inserted. The fill forms run it on a caller's SparseMatrixRef, where only existing entries are
 * overwritten. Derivative coefficients come from the collocation data for nglp and are rescaled
 * per sub-interval by scaleFactor; get forms end with makeCompressed, which
 * getContinuityErrorRowForJunctionPoint relies on.
 */
#include "Source/MotionPlanning/PolynomialOperators.h"

#include "Host/Core/Log.h"
#include "Source/MotionPlanning/GLCollocationData.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace Kestrova::Robotics::MotionPlanning::PolynomialOperators {
namespace {

using Index = Eigen::Index;

// Logs only when the logger accepts error-level messages; the text is already built by the caller
// either way.
void logError(const std::string& text)
{
	if (Log::isAccepted(Log::Error, ""))
	{
		Log::log(Log::Error, "", text);
	}
}

Index valueCount(const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim)
{
	// The product is taken in unsigned 64-bit arithmetic before the cast to Eigen's signed index,
	// e.g. 3 sub-intervals, 4 points and 2 coordinates give 24.
	return static_cast<Index>(partition.size() * nglp * dim);
}

double lengthOf(const IntervalPartitionXd& partition, std::size_t i)
{
	return partition.constSubIntervalLengths[static_cast<Index>(i)];
}

double scaleFactor(double length, std::uint64_t order)
{
	// Chain-rule factor from the canonical coordinate on [-1, 1] to a sub-interval of length h: h
	// = 0.5 and order 2 give 16, while h = 2 gives 1 for every order.
	return std::pow(2.0 / length, static_cast<double>(order));
}

/// Rows of the continuity matrix; 0 without inner break points.
Index continuityRows(const IntervalPartitionXd& partition, std::uint64_t dim, std::uint64_t order)
{
	// Example: n = 3, d = 2, order 1 gives 2*2*2 = 8 rows, four of order 0 and four of order 1.
	return partition.size() < 2 ? 0 : static_cast<Index>(dim * (order + 1) * (partition.size() - 1));
}

/// Assigns an entry: a plain matrix inserts it when absent; a view writes the
/// existing entry of its pattern and refuses a missing one rather than writing
/// into a neighbour's place.
template <typename Matrix>
void setEntry(Matrix& matrix, Index row, Index col, double value)
{
	// coeffRef inserts the entry even when value is zero, so the pattern depends only on the loop
	// bounds and never on the coefficients.
	if constexpr (std::is_same_v<Matrix, SparseMatrix>)
	{
		matrix.coeffRef(row, col) = value;
	}
	else
	{
		const int* outer = matrix.outerIndexPtr();
		const int* inner = matrix.innerIndexPtr();
		const int begin = outer[row];
		// An uncompressed row keeps its own count of stored entries, so its end is begin plus that
		// count rather than the next row's start.
		const int end = matrix.isCompressed() ? outer[row + 1] : begin + matrix.innerNonZeroPtr()[row];
		// The binary search needs the column indices of each row to be sorted, as Eigen keeps
		// them.
		const int* position = std::lower_bound(inner + begin, inner + end, static_cast<int>(col));
		if (position == inner + end || *position != col)
		{
			throw std::invalid_argument("");
		}
		matrix.valuePtr()[position - inner] = value;
	}
}

template <typename Matrix>
void requireShape(const Matrix& matrix, Index rows, Index cols)
{
	// Thrown before any write, so a matrix of the wrong shape is left unchanged.
	if (matrix.rows() != rows || matrix.cols() != cols)
	{
		throw std::invalid_argument("");
	}
}

SparseMatrix emptyMatrix(Index rows, Index cols, Index entriesPerRow)
{
	SparseMatrix matrix(rows, cols);
	// Reserving a fixed count per row lets the fillers insert without reallocating per entry; with
	// no rows there is nothing to reserve.
	if (rows > 0 && entriesPerRow > 0)
	{
		matrix.reserve(Eigen::VectorXi::Constant(rows, static_cast<int>(entriesPerRow)));
	}
	return matrix;
}

template <typename Matrix>
void fillSelector(Matrix& matrix, std::uint64_t dim, Index firstColumn)
{
	for (Index c = 0; c < static_cast<Index>(dim); ++c)
	{
		// Row c picks coordinate c of the point whose first value sits at firstColumn.
		setEntry(matrix, c, firstColumn + c, 1.0);
	}
}

template <typename Matrix>
void fillInitialPointDerivative(
	const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order, Matrix& matrix)
{
	// Order 0 is the selector of the first point, with one entry per row instead of nglp.
	if (order == 0)
	{
		fillSelector(matrix, dim, 0);
		return;
	}
	// Row 0 of the canonical differentiation matrix evaluates at s = -1, the first node, so only
	// the first sub-interval's nodes and length enter.
	const Collocation::RowMajorMatrix D = Collocation::collocationData(nglp)->derivativeMatrix(order);
	const double scale = scaleFactor(lengthOf(partition, 0), order);
	for (Index o = 0; o < static_cast<Index>(nglp); ++o)
	{
		for (Index c = 0; c < static_cast<Index>(dim); ++c)
		{
			setEntry(matrix, c, o * static_cast<Index>(dim) + c, scale * D(0, o));
		}
	}
}

template <typename Matrix>
void fillFinalPointDerivative(
	const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order, Matrix& matrix)
{
	const auto n = static_cast<Index>(partition.size());
	const auto g = static_cast<Index>(nglp);
	const auto d = static_cast<Index>(dim);
	if (order == 0)
	{
		// Column (g*n - 1)*d is the first coordinate of the last stored point, e.g. g = 3, n = 2,
		// d = 2 gives 10.
		fillSelector(matrix, dim, (g * n - 1) * d);
		return;
	}
	const Collocation::RowMajorMatrix D = Collocation::collocationData(nglp)->derivativeMatrix(order);
	const double scale = scaleFactor(lengthOf(partition, partition.size() - 1), order);
	for (Index o = 0; o < g; ++o)
	{
		for (Index c = 0; c < d; ++c)
		{
			// The last row of D evaluates at s = 1, combining all g nodes of sub-interval n-1 with
			// that sub-interval's scale.
			setEntry(matrix, c, ((n - 1) * g + o) * d + c, scale * D(g - 1, o));
		}
	}
}

template <typename Matrix>
void fillDerivativeTpl(
	const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order, Matrix& matrix)
{
	const auto g = static_cast<Index>(nglp);
	const auto d = static_cast<Index>(dim);
	// D is fetched once and only the scale changes per sub-interval, giving one g x g block per
	// sub-interval with g entries in every row.
	const Collocation::RowMajorMatrix D = Collocation::collocationData(nglp)->derivativeMatrix(order);
	for (std::size_t i = 0; i < partition.size(); ++i)
	{
		const double scale = scaleFactor(lengthOf(partition, i), order);
		const auto first = static_cast<Index>(i) * g;
		for (Index r = 0; r < g; ++r)
		{
			for (Index o = 0; o < g; ++o)
			{
				for (Index c = 0; c < d; ++c)
				{
					// Row and column share coordinate c, so coordinates never mix: each block is
					// the scaled D interleaved by d.
					setEntry(matrix, (first + r) * d + c, (first + o) * d + c, scale * D(r, o));
				}
			}
		}
	}
}

template <typename Matrix>
void fillContinuityErrorTpl(
	const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order, Matrix& matrix)
{
	// Fewer than two sub-intervals means no inner break point and a matrix with no rows.
	if (partition.size() < 2)
	{
		return;
	}
	const auto g = static_cast<Index>(nglp);
	const auto d = static_cast<Index>(dim);
	const auto junctions = static_cast<Index>(partition.size()) - 1;
	for (Index j = 0; j < junctions; ++j)
	{
		for (Index c = 0; c < d; ++c)
		{
			// Order-0 rows hold +1 on the first node of sub-interval j+1 and -1 on the last node
			// of sub-interval j, the jump in value at break point j; the two columns differ even
			// when g = 1.
			setEntry(matrix, j * d + c, (j * g + g - 1) * d + c, -1.0);
			setEntry(matrix, j * d + c, (j + 1) * g * d + c, 1.0);
		}
	}
	for (std::uint64_t k = 1; k <= order; ++k)
	{
		// Each order k has its own differentiation matrix and its own band of (n-1)*d rows after
		// the band of order k-1.
		const Collocation::RowMajorMatrix D = Collocation::collocationData(nglp)->derivativeMatrix(k);
		for (Index j = 0; j < junctions; ++j)
		{
			const double leftScale = scaleFactor(lengthOf(partition, static_cast<std::size_t>(j)), k);
			const double rightScale = scaleFactor(lengthOf(partition, static_cast<std::size_t>(j) + 1), k);
			for (Index o = 0; o < g; ++o)
			{
				for (Index c = 0; c < d; ++c)
				{
					// Example: n = 3, d = 2, k = 1, j = 1, c = 0 gives row (2 + 1)*2 = 6; with g =
					// 3 its left columns are 6, 8, 10 and its right columns 12, 14, 16.
					const Index row = (junctions * static_cast<Index>(k) + j) * d + c;
					// The end of sub-interval j uses D's last row and j's scale, the start of j+1
					// uses D's first row and its own scale, so unequal lengths are handled; each
					// such row has 2g entries.
					setEntry(matrix, row, (j * g + o) * d + c, -leftScale * D(g - 1, o));
					setEntry(matrix, row, ((j + 1) * g + o) * d + c, rightScale * D(0, o));
				}
			}
		}
	}
}

template <typename Matrix>
void fillDerivativeIntervalBlockTpl(std::uint64_t nglp, std::uint64_t dim, std::uint64_t order, Matrix& matrix)
{
	const auto g = static_cast<Index>(nglp);
	const auto d = static_cast<Index>(dim);
	// No length enters: the block is for a sub-interval of length 2, where the scale factor is 1.
	const Collocation::RowMajorMatrix D = Collocation::collocationData(nglp)->derivativeMatrix(order);
	for (Index r = 0; r < g; ++r)
	{
		for (Index o = 0; o < g; ++o)
		{
			for (Index c = 0; c < d; ++c)
			{
				setEntry(matrix, r * d + c, o * d + c, D(r, o));
			}
		}
	}
}

bool hasSubIntervals(const IntervalPartitionXd& partition, const char* what)
{
	// Get forms log this and then return the requested shape with no entries.
	if (partition.size() == 0)
	{
		logError(std::string("Cannot build the ") + what + " matrix of a partition without sub-intervals");
		return false;
	}
	return true;
}

bool hasPoints(std::uint64_t nglp, const char* what)
{
	if (nglp == 0)
	{
		logError(std::string("Cannot build the ") + what + " matrix without collocation points");
		return false;
	}
	return true;
}

}  // namespace

SparseMatrix getInitialPointMatrix(const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim)
{
	// An empty partition yields a d x 0 matrix; hasPoints is consulted only once sub-intervals
	// exist.
	SparseMatrix matrix = emptyMatrix(static_cast<Index>(dim), valueCount(partition, nglp, dim), 1);
	if (hasSubIntervals(partition, "initial-point") && hasPoints(nglp, "initial-point"))
	{
		fillSelector(matrix, dim, 0);
	}
	matrix.makeCompressed();
	return matrix;
}

SparseMatrix getFinalPointMatrix(const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim)
{
	const Index N = valueCount(partition, nglp, dim);
	SparseMatrix matrix = emptyMatrix(static_cast<Index>(dim), N, 1);
	if (hasSubIntervals(partition, "final-point") && hasPoints(nglp, "final-point"))
	{
		fillSelector(matrix, dim, N - static_cast<Index>(dim));
	}
	matrix.makeCompressed();
	return matrix;
}

SparseMatrix getLeftJunctionPointMatrix(
	const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim, std::uint64_t junction)
{
	SparseMatrix matrix = emptyMatrix(static_cast<Index>(dim), valueCount(partition, nglp, dim), 1);
	// This check also covers an empty partition; junction n-1 selects the final point.
	if (junction >= partition.size())
	{
		logError("Cannot select the left junction point " + std::to_string(junction) + " of a partition of " +
			std::to_string(partition.size()) + " sub-intervals");
	}
	else if (hasPoints(nglp, "junction-point"))
	{
		// Example: g = 4, d = 3, junction 1 gives column (8 - 1)*3 = 21, which is (1*4 + 3)*3, the
		// last node of sub-interval 1.
		fillSelector(matrix, dim, static_cast<Index>((nglp * (junction + 1) - 1) * dim));
	}
	matrix.makeCompressed();
	return matrix;
}

SparseMatrix getInitialPointDerivativeMatrix(
	const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order)
{
	SparseMatrix matrix =
		emptyMatrix(static_cast<Index>(dim), valueCount(partition, nglp, dim), order == 0 ? 1 : static_cast<Index>(nglp));
	if (hasSubIntervals(partition, "initial-derivative") && hasPoints(nglp, "initial-derivative"))
	{
		fillInitialPointDerivative(partition, nglp, dim, order, matrix);
	}
	matrix.makeCompressed();
	return matrix;
}

SparseMatrix getFinalPointDerivativeMatrix(
	const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order)
{
	SparseMatrix matrix =
		emptyMatrix(static_cast<Index>(dim), valueCount(partition, nglp, dim), order == 0 ? 1 : static_cast<Index>(nglp));
	if (hasSubIntervals(partition, "final-derivative") && hasPoints(nglp, "final-derivative"))
	{
		fillFinalPointDerivative(partition, nglp, dim, order, matrix);
	}
	matrix.makeCompressed();
	return matrix;
}

SparseMatrix getDerivativeMatrix(const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order)
{
	const Index N = valueCount(partition, nglp, dim);
	// Each row couples one coordinate across the g nodes of its sub-interval, hence g reserved
	// entries; with N = 0 the filler is not run.
	SparseMatrix matrix = emptyMatrix(N, N, static_cast<Index>(nglp));
	if (N > 0)
	{
		fillDerivativeTpl(partition, nglp, dim, order, matrix);
	}
	matrix.makeCompressed();
	return matrix;
}

SparseMatrix getDerivativeMatrix(std::int64_t count, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order)
{
	if (count < 0)
	{
		logError("Cannot build the derivative matrix of " + std::to_string(count) + " sub-intervals");
		return SparseMatrix(0, 0);
	}
	// Every sub-interval has length 2, so all scale factors are 1 and the result is the
	// sub-interval block repeated count times along the diagonal.
	const IntervalPartitionXd canonical(0.0, 2.0 * static_cast<double>(count), static_cast<int>(count));
	return getDerivativeMatrix(canonical, nglp, dim, order);
}

SparseMatrix getContinuityErrorMatrix(
	const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order)
{
	const Index rows = continuityRows(partition, dim, order);
	// Order-0 rows need 2 entries and higher orders 2g, so reserving 2g per row covers both.
	SparseMatrix matrix = emptyMatrix(rows, valueCount(partition, nglp, dim), 2 * static_cast<Index>(nglp));
	if (rows > 0 && hasPoints(nglp, "continuity-error"))
	{
		fillContinuityErrorTpl(partition, nglp, dim, order, matrix);
	}
	matrix.makeCompressed();
	return matrix;
}

SparseMatrix getDerivativeMatrixSubIntervalBlock(std::uint64_t nglp, std::uint64_t dim, std::uint64_t order)
{
	const auto size = static_cast<Index>(nglp * dim);
	SparseMatrix matrix = emptyMatrix(size, size, static_cast<Index>(nglp));
	if (size > 0)
	{
		fillDerivativeIntervalBlockTpl(nglp, dim, order, matrix);
	}
	matrix.makeCompressed();
	return matrix;
}

Eigen::RowVectorXd getIntegralRowVector(const IntervalPartitionXd& partition, std::uint64_t nglp)
{
	Eigen::RowVectorXd row;
	// The empty row is resized to g*n by the filler.
	fillIntegralRowVector(partition, nglp, row);
	return row;
}

void fillInitialPointMatrix(const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim, SparseMatrixRef matrix)
{
	// Fill forms check the shape and then rely on setEntry to refuse absent entries; they log
	// nothing.
	requireShape(matrix, static_cast<Index>(dim), valueCount(partition, nglp, dim));
	fillSelector(matrix, dim, 0);
}

void fillFinalPointMatrix(const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim, SparseMatrixRef matrix)
{
	const Index N = valueCount(partition, nglp, dim);
	requireShape(matrix, static_cast<Index>(dim), N);
	fillSelector(matrix, dim, N - static_cast<Index>(dim));
}

void fillLeftJunctionPointMatrix(
	const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim, std::uint64_t junction, SparseMatrixRef matrix)
{
	requireShape(matrix, static_cast<Index>(dim), valueCount(partition, nglp, dim));
	// Unlike the get form, an out-of-range junction throws instead of logging.
	if (junction >= partition.size())
	{
		throw std::invalid_argument("");
	}
	fillSelector(matrix, dim, static_cast<Index>((nglp * (junction + 1) - 1) * dim));
}

void fillInitialPointDerivativeMatrix(
	const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order, SparseMatrixRef matrix)
{
	requireShape(matrix, static_cast<Index>(dim), valueCount(partition, nglp, dim));
	// Here the fill form throws where the get form logs, as the filler would read lengths and
	// collocation data that do not exist.
	if (partition.size() == 0 || nglp == 0)
	{
		throw std::invalid_argument("");
	}
	fillInitialPointDerivative(partition, nglp, dim, order, matrix);
}

void fillFinalPointDerivativeMatrix(
	const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order, SparseMatrixRef matrix)
{
	requireShape(matrix, static_cast<Index>(dim), valueCount(partition, nglp, dim));
	if (partition.size() == 0 || nglp == 0)
	{
		throw std::invalid_argument("");
	}
	fillFinalPointDerivative(partition, nglp, dim, order, matrix);
}

void fillDerivativeMatrix(
	const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order, SparseMatrixRef matrix)
{
	const Index N = valueCount(partition, nglp, dim);
	// Only coefficients change with new lengths, so a matrix from getDerivativeMatrix with the
	// same n, g, d and order has the needed pattern.
	requireShape(matrix, N, N);
	fillDerivativeTpl(partition, nglp, dim, order, matrix);
}

void fillContinuityErrorMatrix(
	const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order, SparseMatrixRef matrix)
{
	requireShape(matrix, continuityRows(partition, dim, order), valueCount(partition, nglp, dim));
	fillContinuityErrorTpl(partition, nglp, dim, order, matrix);
}

void fillIntegralRowVector(const IntervalPartitionXd& partition, std::uint64_t nglp, Eigen::RowVectorXd& row)
{
	const auto g = static_cast<Index>(nglp);
	const auto size = static_cast<Index>(partition.size()) * g;
	if (row.size() != size)
	{
		row.resize(size);
	}
	// Zeroing keeps a reused vector from carrying old weights; size 0 returns before any
	// collocation data is requested.
	row.setZero();
	if (size == 0)
	{
		return;
	}
	const Eigen::VectorXd& weights = Collocation::collocationData(nglp)->weights;
	for (std::size_t i = 0; i < partition.size(); ++i)
	{
		const double length = lengthOf(partition, i);
		for (Index o = 0; o < g; ++o)
		{
			// Lobatto weights integrate on [-1, 1]; the factor h_i/2 maps them to the
			// sub-interval, e.g. h_i = 3 gives 1.5*w_o.
			row[static_cast<Index>(i) * g + o] = weights[o] * length * 0.5;
		}
	}
}

Eigen::Map<Eigen::RowVectorXd> getContinuityErrorRowForJunctionPoint(SparseMatrix& matrix, std::uint64_t numberOfIntervals,
	std::uint64_t nglp, std::uint64_t dim, std::uint64_t /*order*/, std::uint64_t junction, std::uint64_t coordinate,
	std::uint64_t derivativeOrder)
{
	const std::uint64_t rowLength = 2 * nglp;
	// Order-0 rows are not served, and compression is required because the view reads valuePtr as
	// one contiguous run of rows.
	if (numberOfIntervals < 2 || derivativeOrder == 0 || junction + 1 >= numberOfIntervals || coordinate >= dim ||
		!matrix.isCompressed())
	{
		logError("Cannot view the continuity row of order " + std::to_string(derivativeOrder) + " at junction " +
			std::to_string(junction) + " and coordinate " + std::to_string(coordinate));
		return Eigen::Map<Eigen::RowVectorXd>(nullptr, 0);
	}
	const std::uint64_t junctions = numberOfIntervals - 1;
	// The d*(n-1) order-0 rows hold 2 entries each and every later row holds 2g; example n = 3, g
	// = 3, d = 2, derivative order 1, junction 1, coordinate 0 gives 8 + 6*2 = 20.
	const std::uint64_t start =
		2 * dim * junctions + rowLength * ((junctions * (derivativeOrder - 1) + junction) * dim + coordinate);
	// Catches a matrix built for a lower order, but does not prove its pattern is that of
	// getContinuityErrorMatrix.
	if (start + rowLength > static_cast<std::uint64_t>(matrix.nonZeros()))
	{
		logError("Cannot view the continuity row of order " + std::to_string(derivativeOrder) + ": the matrix has no such row");
		return Eigen::Map<Eigen::RowVectorXd>(nullptr, 0);
	}
	// Sorted columns put the g left-side coefficients first, then the g right-side ones; writes go
	// straight into the matrix's values.
	return Eigen::Map<Eigen::RowVectorXd>(matrix.valuePtr() + start, static_cast<Index>(rowLength));
}

}  // namespace Kestrova::Robotics::MotionPlanning::PolynomialOperators
