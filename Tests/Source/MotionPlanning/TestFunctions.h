/*
 * Test fixtures: two maps computing y = A sin(x), plus deterministic generators for the matrices
 * A. DenseSineMap fills a full dense Jacobian. SparseSineMap writes only the values of a Jacobian
 * whose pattern is A's own, hands that pattern out on request and counts the requests, so tests
 * can check the pattern is cached. Each map's jacobianAt rebuilds A diag(cos x) densely, apart
 * from the override path, so tests can compare it with what an evaluation wrote. The public
 * failing flag makes evaluations still write their outputs but report false.
 */
#pragma once

#include "Source/MotionPlanning/Optimization/FunctionRnToRmDenseDifferential.h"
#include "Source/MotionPlanning/Optimization/FunctionRnToRmSparseDifferential.h"

#include <Eigen/Dense>

#include <cmath>
#include <vector>

namespace Kestrova::Robotics::MotionPlanning::Optimization::Testing {

/// y = A sin(x), J = A diag(cos x), with a dense A.
class DenseSineMap : public FunctionRnToRmDenseDifferential
{
public:
	explicit DenseSineMap(DenseMatrix a)
		: FunctionRnToRmDenseDifferential(static_cast<int>(a.cols()), static_cast<int>(a.rows()))
		, m_a(std::move(a))
	{}

	bool valueImpl(DomainArg x, CodomainArg y) const override
	{
		y = m_a * x.array().sin().matrix();
		return !failing;
	}

	bool valueAndDifferentialDenseImpl(DomainArg x, CodomainArg y, DenseJacobianRef& J) const override
	{
		y = m_a * x.array().sin().matrix();
		J = m_a * x.array().cos().matrix().asDiagonal();
		return !failing;
	}

	// Reference Jacobian built outside the evaluation path, for comparing against what
	// valueAndDifferentialDenseImpl wrote.
	Eigen::MatrixXd jacobianAt(const Eigen::VectorXd& x) const { return m_a * x.array().cos().matrix().asDiagonal(); }

	// When set, y and J are still written but the call reports failure, so tests see how callers
	// handle a failed evaluation.
	bool failing = false;

private:
	DenseMatrix m_a;
};

/// y = A sin(x), J = A diag(cos x), with a sparse A whose pattern is the Jacobian's.
class SparseSineMap : public FunctionRnToRmSparseDifferential
{
public:
	explicit SparseSineMap(SparseMatrix a)
		: FunctionRnToRmSparseDifferential(static_cast<int>(a.cols()), static_cast<int>(a.rows()))
		, m_a(std::move(a))
	{
		// The matrix is compressed before differentialSparsityStructure hands it out as the
		// Jacobian pattern.
		m_a.makeCompressed();
	}

	SparseMatrix differentialSparsityStructure() const override
	{
		// Counted so a test can check the pattern is fetched once and then reused; the counter is
		// mutable because this method is const.
		++patternRequests;
		return m_a;
	}

	bool valueImpl(DomainArg x, CodomainArg y) const override
	{
		y = m_a * x.array().sin().matrix();
		return !failing;
	}

	bool valueAndDifferentialSparseImpl(DomainArg x, CodomainArg y, SparseJacobianRef& J) const override
	{
		y = m_a * x.array().sin().matrix();
		// Writes the values of J's stored entries, in J's own order.
		for (int row = 0; row < J.outerSize(); ++row)
		{
			// The outer index is used as the row, so this relies on J being row-major. Each stored
			// entry (row, c) gets A(row, c) * cos(x_c), and positions outside J's pattern are
			// never touched.
			for (SparseJacobianRef::InnerIterator it(J, row); it; ++it)
			{
				it.valueRef() = m_a.coeff(row, it.col()) * std::cos(x[it.col()]);
			}
		}
		return !failing;
	}

	Eigen::MatrixXd jacobianAt(const Eigen::VectorXd& x) const
	{
		return Eigen::MatrixXd(m_a) * x.array().cos().matrix().asDiagonal();
	}

	bool failing = false;
	mutable int patternRequests = 0;

private:
	SparseMatrix m_a;
};

/// A random sparse matrix with a given number of entries per row (columns spread, sorted).
inline SparseMatrix bandedMatrix(int rows, int cols, int bandWidth, double seed)
{
	std::vector<Eigen::Triplet<double, int>> entries;
	for (int row = 0; row < rows; ++row)
	{
		// The centre column scales the row by cols/rows, so the band runs diagonally even when the
		// matrix is not square: with 3 rows and 4 columns, row 2 gives 2*4/3 = 2. The long long
		// product keeps row*cols from overflowing int, and max(rows, 1) avoids dividing by zero.
		const int centre = static_cast<int>(static_cast<long long>(row) * cols / std::max(rows, 1));
		for (int k = -bandWidth; k <= bandWidth; ++k)
		{
			const int col = centre + k;
			// Columns past either edge are dropped, so edge rows hold fewer than 2*bandWidth+1
			// entries.
			if (col >= 0 && col < cols)
			{
				// Values depend only on seed, row and column, so equal arguments give equal
				// matrices.
				entries.emplace_back(row, col, std::sin(seed + 0.7 * row + 1.3 * col) + 0.1 * k);
			}
		}
	}
	SparseMatrix matrix(rows, cols);
	matrix.setFromTriplets(entries.begin(), entries.end());
	matrix.makeCompressed();
	return matrix;
}

// Entries are cos(seed + 0.9 row - 0.4 col); with seed 0, entry (0,0) is 1.
inline DenseMatrix denseMatrix(int rows, int cols, double seed)
{
	DenseMatrix matrix(rows, cols);
	for (int row = 0; row < rows; ++row)
	{
		for (int col = 0; col < cols; ++col)
		{
			matrix(row, col) = std::cos(seed + 0.9 * row - 0.4 * col);
		}
	}
	return matrix;
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::Testing
