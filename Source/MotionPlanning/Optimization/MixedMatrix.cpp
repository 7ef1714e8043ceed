/*
 * Multiplies Jacobians held as dense or sparse row-major matrices. If either factor is dense, the
 * product is dense. If both are sparse, a symbolic pass over the raw compressed arrays gives the
 * pattern and a second pass fills in the values. The in-place multiplications reuse the target's
 * stored pattern. An owned sparse target is rebuilt only when the product reaches an entry its
 * pattern lacks, while a borrowed view keeps its pattern.
 */
#include "Source/MotionPlanning/Optimization/MixedMatrix.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace Kestrova::Robotics::MotionPlanning::Optimization::detail {
namespace {

// A compressed row-major matrix seen through its raw arrays, whatever holds it.
struct CompressedRows
{
	Eigen::Index rows;
	Eigen::Index cols;
	// The pointers borrow the matrix's arrays and are valid only while that matrix lives
	// unmodified.
	const int* rowStarts;
	const int* columns;
	const double* values;

	template <typename Matrix>
	static CompressedRows of(const Matrix& matrix)
	{
		return CompressedRows{matrix.rows(), matrix.cols(), matrix.outerIndexPtr(), matrix.innerIndexPtr(), matrix.valuePtr()};
	}
};

SparseMatrix compressedCopy(const SparseMatrix& matrix)
{
	// The raw-array passes read row r as the slice from rowStarts[r] to rowStarts[r + 1], which
	// holds only in compressed storage.
	SparseMatrix copy = matrix;
	copy.makeCompressed();
	return copy;
}

// Pattern of A x B: row i holds every column k reachable through a stored A(i, j) and B(j, k).
SparseMatrix structuralProduct(const CompressedRows& a, const CompressedRows& b)
{
	// lastRowMarked[k] is the last row that added column k, so a column reached through several
	// middle indices enters a row once, and the marks need no clearing between rows. Example: if A
	// row 0 stores columns 0 and 2, B row 0 stores column 1 and B row 2 stores columns 1 and 3,
	// then row 0 gets 1 and 3.
	std::vector<int> lastRowMarked(static_cast<size_t>(b.cols), -1);
	std::vector<int> rowStarts(static_cast<size_t>(a.rows) + 1, 0);
	std::vector<int> columns;
	for (int row = 0; row < a.rows; ++row)
	{
		const size_t rowBegin = columns.size();
		for (int p = a.rowStarts[row]; p < a.rowStarts[row + 1]; ++p)
		{
			const int middle = a.columns[p];
			for (int q = b.rowStarts[middle]; q < b.rowStarts[middle + 1]; ++q)
			{
				const int column = b.columns[q];
				if (lastRowMarked[column] != row)
				{
					lastRowMarked[column] = row;
					columns.push_back(column);
				}
			}
		}
		// Columns arrive in discovery order; sorting makes them ascending, as compressed storage
		// and multiplyIntoPattern's forward walk need.
		std::sort(columns.begin() + static_cast<std::ptrdiff_t>(rowBegin), columns.end());
		rowStarts[row + 1] = static_cast<int>(columns.size());
	}
	SparseMatrix product(a.rows, b.cols);
	product.resizeNonZeros(static_cast<Eigen::Index>(columns.size()));
	std::copy(rowStarts.begin(), rowStarts.end(), product.outerIndexPtr());
	std::copy(columns.begin(), columns.end(), product.innerIndexPtr());
	std::fill(product.valuePtr(), product.valuePtr() + columns.size(), 0.0);
	return product;
}

// Writes the values of A x B into the stored entries of out (row-major, sorted
// columns) without touching its pattern. Returns false when the product has an
// entry that out does not store; that entry is then dropped.
bool multiplyIntoPattern(const CompressedRows& a, const CompressedRows& b, const int* outRowStarts, const int* outColumns,
	double* outValues, Eigen::Index outRows)
{
	bool patternHoldsProduct = true;
	// Only the stored values of the first outRows rows are cleared, so sums start from 0.
	std::fill(outValues + outRowStarts[0], outValues + outRowStarts[outRows], 0.0);
	for (int row = 0; row < a.rows; ++row)
	{
		const int outBegin = outRowStarts[row];
		const int outEnd = outRowStarts[row + 1];
		for (int p = a.rowStarts[row]; p < a.rowStarts[row + 1]; ++p)
		{
			const int middle = a.columns[p];
			const double factor = a.values[p];
			// Both rows are sorted by column, so one forward walk through out's row finds every target.
			int cursor = outBegin;
			// The cursor restarts for each middle index because each one scans a different row of
			// B.
			for (int q = b.rowStarts[middle]; q < b.rowStarts[middle + 1]; ++q)
			{
				const int column = b.columns[q];
				while (cursor < outEnd && outColumns[cursor] < column)
				{
					++cursor;
				}
				if (cursor < outEnd && outColumns[cursor] == column)
				{
					outValues[cursor] += factor * b.values[q];
				}
				else
				{
					// The value is lost, but the walk goes on, so every entry the pattern does
					// hold still gets its full sum.
					patternHoldsProduct = false;
				}
			}
		}
	}
	return patternHoldsProduct;
}

template <typename Out>
void sparseTimesDense(const CompressedRows& a, const DenseMatrix& b, Out& out)
{
	out.setZero();
	for (int row = 0; row < a.rows; ++row)
	{
		for (int p = a.rowStarts[row]; p < a.rowStarts[row + 1]; ++p)
		{
			// Row r of A x B is the sum of a(r, j) times row j of B over A's stored entries in row
			// r.
			out.row(row) += a.values[p] * b.row(a.columns[p]);
		}
	}
}

template <typename Out>
void denseTimesSparse(const DenseMatrix& a, const CompressedRows& b, Out& out)
{
	out.setZero();
	for (Eigen::Index row = 0; row < a.rows(); ++row)
	{
		// Every column of A's row is visited, zeros included; only B's stored entries are looped
		// over.
		for (int middle = 0; middle < b.rows; ++middle)
		{
			const double factor = a(row, middle);
			for (int q = b.rowStarts[middle]; q < b.rowStarts[middle + 1]; ++q)
			{
				out(row, b.columns[q]) += factor * b.values[q];
			}
		}
	}
}

// Writes a product of which at least one factor is dense into a dense target.
template <typename Out>
void denseProduct(const MixedMatrix& A, const MixedMatrix& B, Out& out)
{
	if (A.index() == Dense && B.index() == Dense)
	{
		out.noalias() = std::get<Dense>(A) * std::get<Dense>(B);
	}
	else if (A.index() == Dense)
	{
		denseTimesSparse(std::get<Dense>(A), CompressedRows::of(std::get<Sparse>(B)), out);
	}
	else
	{
		sparseTimesDense(CompressedRows::of(std::get<Sparse>(A)), std::get<Dense>(B), out);
	}
}

bool bothSparse(const MixedMatrix& A, const MixedMatrix& B)
{
	return A.index() == Sparse && B.index() == Sparse;
}

void requireChainingFactors(const MixedMatrix& A, const MixedMatrix& B)
{
	if (colsOf(A) != rowsOf(B))
	{
		throw std::invalid_argument("Jacobian product of " + std::to_string(rowsOf(A)) + "x" + std::to_string(colsOf(A)) +
			" and " + std::to_string(rowsOf(B)) + "x" + std::to_string(colsOf(B)) + " factors");
	}
}

}  // namespace

Eigen::Index rowsOf(const MixedMatrix& matrix)
{
	return matrix.index() == Dense ? std::get<Dense>(matrix).rows() : std::get<Sparse>(matrix).rows();
}

Eigen::Index colsOf(const MixedMatrix& matrix)
{
	return matrix.index() == Dense ? std::get<Dense>(matrix).cols() : std::get<Sparse>(matrix).cols();
}

MixedMatrix get_buffer_of_product(const MixedMatrix& A, const MixedMatrix& B)
{
	requireChainingFactors(A, B);
	if (bothSparse(A, B))
	{
		// Uncompressed inputs are copied into compressed form for the raw passes. The pattern from
		// structuralProduct holds every product entry, so multiplyIntoPattern's result needs no
		// check.
		const SparseMatrix a = compressedCopy(std::get<Sparse>(A));
		const SparseMatrix b = compressedCopy(std::get<Sparse>(B));
		SparseMatrix product = structuralProduct(CompressedRows::of(a), CompressedRows::of(b));
		multiplyIntoPattern(CompressedRows::of(a), CompressedRows::of(b), product.outerIndexPtr(), product.innerIndexPtr(),
			product.valuePtr(), product.rows());
		return MixedMatrix(std::in_place_index<Sparse>, std::move(product));
	}
	DenseMatrix product(rowsOf(A), colsOf(B));
	denseProduct(A, B, product);
	return MixedMatrix(std::in_place_index<Dense>, std::move(product));
}

void mixed_matrix_mul(const MixedMatrix& A, const MixedMatrix& B, MixedMatrix& out)
{
	requireChainingFactors(A, B);
	if (!bothSparse(A, B))
	{
		// If either factor is dense, out must already hold the dense alternative, and the sparse
		// one below when both are sparse; otherwise std::get throws std::bad_variant_access.
		DenseMatrix& target = std::get<Dense>(out);
		// Resizing only when the shape changes keeps the same buffer across calls.
		if (target.rows() != rowsOf(A) || target.cols() != colsOf(B))
		{
			target.resize(rowsOf(A), colsOf(B));
		}
		denseProduct(A, B, target);
		return;
	}
	SparseMatrix& target = std::get<Sparse>(out);
	const SparseMatrix& a = std::get<Sparse>(A);
	const SparseMatrix& b = std::get<Sparse>(B);
	if (!a.isCompressed() || !b.isCompressed())
	{
		// If a factor is uncompressed, the product is rebuilt through get_buffer_of_product, which
		// replaces out's pattern.
		out = get_buffer_of_product(A, B);
		return;
	}
	// Member Jacobians keep their patterns, so the product's pattern is normally
	// the one the target already stores: only its values are rewritten.
	const bool shapeFits = target.isCompressed() && target.rows() == a.rows() && target.cols() == b.cols();
	if (shapeFits &&
		multiplyIntoPattern(CompressedRows::of(a), CompressedRows::of(b), target.outerIndexPtr(), target.innerIndexPtr(),
			target.valuePtr(), target.rows()))
	{
		return;
	}
	// Reached when the shape differs or the product reaches an entry the old pattern lacks; partly
	// written values go away with the old pattern.
	target = structuralProduct(CompressedRows::of(a), CompressedRows::of(b));
	multiplyIntoPattern(CompressedRows::of(a), CompressedRows::of(b), target.outerIndexPtr(), target.innerIndexPtr(),
		target.valuePtr(), target.rows());
}

void mixed_matrix_mul(const MixedMatrix& A, const MixedMatrix& B, MixedRef out)
{
	requireChainingFactors(A, B);
	const Eigen::Index outRows = out.index() == Dense ? std::get<Dense>(out).rows() : std::get<Sparse>(out).rows();
	const Eigen::Index outCols = out.index() == Dense ? std::get<Dense>(out).cols() : std::get<Sparse>(out).cols();
	// A view cannot be resized, so its shape must equal the product's, or std::invalid_argument is
	// thrown.
	if (outRows != rowsOf(A) || outCols != colsOf(B))
	{
		throw std::invalid_argument("Jacobian view of " + std::to_string(outRows) + "x" + std::to_string(outCols) +
			" for a product of " + std::to_string(rowsOf(A)) + "x" + std::to_string(colsOf(B)));
	}
	if (!bothSparse(A, B))
	{
		denseProduct(A, B, std::get<Dense>(out));
		return;
	}
	SparseJacobianRef& target = std::get<Sparse>(out);
	if (!target.isCompressed())
	{
		throw std::invalid_argument("Sparse Jacobian views must be compressed");
	}
	// Copies are made only for uncompressed factors; otherwise the empty placeholder goes unused,
	// and left and right refer to the caller's matrices.
	const SparseMatrix a = std::get<Sparse>(A).isCompressed() ? SparseMatrix() : compressedCopy(std::get<Sparse>(A));
	const SparseMatrix b = std::get<Sparse>(B).isCompressed() ? SparseMatrix() : compressedCopy(std::get<Sparse>(B));
	const SparseMatrix& left = std::get<Sparse>(A).isCompressed() ? std::get<Sparse>(A) : a;
	const SparseMatrix& right = std::get<Sparse>(B).isCompressed() ? std::get<Sparse>(B) : b;
	// The view's pattern stays fixed: product entries it does not store are dropped, and the
	// returned flag is not checked.
	multiplyIntoPattern(CompressedRows::of(left), CompressedRows::of(right), target.outerIndexPtr(), target.innerIndexPtr(),
		target.valuePtr(), target.rows());
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::detail
