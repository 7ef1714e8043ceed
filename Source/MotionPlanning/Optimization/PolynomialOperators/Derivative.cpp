/*
 * Applies the order-th derivative to a Polynomial through one sparse matrix: its pattern is built
 * once, then its coefficients are refilled for each input's partition before the product, and the
 * same refilled matrix is what the Jacobian copies.
 */
#include "Source/MotionPlanning/Optimization/PolynomialOperators/Derivative.h"

#include "Source/MotionPlanning/Optimization/PolynomialOperators/OperatorMatrix.h"
#include "Source/MotionPlanning/PolynomialOperators.h"

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators {
namespace {

namespace Matrices = ::Kestrova::Robotics::MotionPlanning::PolynomialOperators;

}  // namespace

Derivative::Derivative(std::uint64_t n, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order)
	: FunctionPolToPol(n, nglp, dim, dim)
	, order(order)
	, matrix(Matrices::getDerivativeMatrix(static_cast<std::int64_t>(n), nglp, dim, order))
{}

Derivative::~Derivative() = default;

// Returns a copy whose pattern is fixed; its coefficients are whatever the last evaluation left.
SparseMatrix Derivative::differentialSparsityStructure() const
{
	return matrix;
}

bool Derivative::valueImpl(const Polynomial& x, Polynomial& y) const
{
	// Both input and output must already have n sub-intervals, nglp points and the expected
	// coordinates; otherwise nothing is written.
	if (!hasShape(x, n, nglp, inputDim) || !hasShape(y, n, nglp, outputDim))
	{
		return false;
	}
	// The refill must come before the product, because the derivative scales with each
	// sub-interval's length.
	Matrices::fillDerivativeMatrix(
		x.intervalPartition(), x.numberOfGLPoints(), x.codomainDimension(), order, Matrices::SparseMatrixRef(matrix));
	// The output takes the input's partition so its values are read on the same sub-intervals.
	y.intervalPartition() = x.intervalPartition();
	y.values.noalias() = matrix * x.constValues;
	return true;
}

bool Derivative::valueAndDifferentialSparseImpl(const Polynomial& x, Polynomial& y, SparseJacobianRef& J) const
{
	// The qualified call skips virtual dispatch; value first, so J receives the coefficients
	// refilled for x.
	return Derivative::valueImpl(x, y) && copyCoefficients(matrix, J);
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators
