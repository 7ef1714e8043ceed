/*
 * Builds Jacobian patterns that store every entry and reads a sparse row-major Jacobian of that
 * kind as a dense matrix over its own value array. hasFullPattern must hold before that view is
 * taken. A sparse matrix can also be spread into a zeroed dense one.
 */
#include "Source/MotionPlanning/Optimization/FunctionTypes.h"

#include <algorithm>

namespace Kestrova::Robotics::MotionPlanning::Optimization {

SparseMatrix fullSparsityPattern(int rows, int cols)
{
	// Negative sizes become 0, which gives an empty pattern whose only row start is 0.
	rows = std::max(rows, 0);
	cols = std::max(cols, 0);
	SparseMatrix pattern(rows, cols);
	pattern.resizeNonZeros(static_cast<Eigen::Index>(rows) * cols);
	int* rowStarts = pattern.outerIndexPtr();
	int* columns = pattern.innerIndexPtr();
	double* values = pattern.valuePtr();
	for (int row = 0; row < rows; ++row)
	{
		// Row r starts at r*cols. For 2 x 3 the starts are 0, 3, 6 and the columns 0 1 2 0 1 2.
		rowStarts[row] = row * cols;
		for (int col = 0; col < cols; ++col)
		{
			columns[row * cols + col] = col;
			values[row * cols + col] = 1.0;
		}
	}
	rowStarts[rows] = rows * cols;
	return pattern;
}

bool hasFullPattern(const SparseJacobianRef& jacobian)
{
	return jacobian.isCompressed() && jacobian.nonZeros() == jacobian.rows() * jacobian.cols();
}

DenseJacobianMap denseViewOfFullPattern(SparseJacobianRef& jacobian)
{
	// Row 0's values begin at its row start, which need not be 0 for a view; without a row-start
	// array the offset is 0.
	double* first = jacobian.valuePtr() + (jacobian.outerIndexPtr() ? jacobian.outerIndexPtr()[0] : 0);
	return DenseJacobianMap(first, jacobian.rows(), jacobian.cols(), Eigen::OuterStride<>(jacobian.cols()));
}

void copySparseIntoDense(const SparseMatrix& source, DenseJacobianRef& target)
{
	target.setZero();
	for (int row = 0; row < source.outerSize(); ++row)
	{
		for (SparseMatrix::InnerIterator it(source, row); it; ++it)
		{
			target(row, it.col()) = it.value();
		}
	}
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization
