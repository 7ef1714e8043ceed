/*
 * Adapts the continuity error matrix to an optimizer operator: the constructor sizes the output
 * and builds the matrix on a unit partition for its sparsity, and refit rewrites the coefficients
 * for each input's partition.
 */
#include "Source/MotionPlanning/Optimization/PolynomialOperators/ContinuityError.h"

#include "Source/MotionPlanning/PolynomialOperators.h"

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators {

namespace Matrices = ::Kestrova::Robotics::MotionPlanning::PolynomialOperators;

// Rows are dim*(n-1)*(order+1), e.g. n=4, dim=2, order=1 gives 12; n below 2 gives 0, which also
// keeps n-1 from wrapping when n is 0.
ContinuityError::ContinuityError(std::uint64_t n, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order)
	: LinearPolToVec(n, nglp, dim, static_cast<int>(n < 2 ? 0 : dim * (n - 1) * (order + 1)),
		  Matrices::getContinuityErrorMatrix(unitPartition(n), nglp, dim, order))
	, order(order)
{}

ContinuityError::~ContinuityError() = default;

void ContinuityError::refit(const IntervalPartitionXd& partition, SparseMatrix& matrix) const
{
	Matrices::SparseMatrixRef matrixView(matrix);
	// Fills through a view so the existing matrix is rewritten in place, not reallocated.
	Matrices::fillContinuityErrorMatrix(partition, nglp, dim, order, matrixView);
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators
