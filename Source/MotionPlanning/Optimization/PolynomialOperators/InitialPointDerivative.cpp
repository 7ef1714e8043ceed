/*
 * Takes the order-th derivative at the start as a linear operator of dim rows, building the matrix
 * once on a unit partition and refitting its coefficients in place for each input's partition.
 */
#include "Source/MotionPlanning/Optimization/PolynomialOperators/InitialPointDerivative.h"

#include "Source/MotionPlanning/PolynomialOperators.h"

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators {

namespace Matrices = ::Kestrova::Robotics::MotionPlanning::PolynomialOperators;

// The unit partition only sets the sparsity; the coefficients are replaced by refit.
InitialPointDerivative::InitialPointDerivative(std::uint64_t n, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order)
	: LinearPolToVec(
		  n, nglp, dim, static_cast<int>(dim), Matrices::getInitialPointDerivativeMatrix(unitPartition(n), nglp, dim, order))
	, order(order)
{}

InitialPointDerivative::~InitialPointDerivative() = default;

void InitialPointDerivative::refit(const IntervalPartitionXd& partition, SparseMatrix& matrix) const
{
	Matrices::SparseMatrixRef matrixView(matrix);
	// Rewrites in place through a view, keeping the matrix's nonzero positions.
	Matrices::fillInitialPointDerivativeMatrix(partition, nglp, dim, order, matrixView);
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators
