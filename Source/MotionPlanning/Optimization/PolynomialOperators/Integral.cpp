/*
 * Integrates a one-coordinate Polynomial as the dot product of its values with a row of quadrature
 * weights; the row is refilled for each input's partition and doubles as the gradient.
 */
#include "Source/MotionPlanning/Optimization/PolynomialOperators/Integral.h"

#include "Source/MotionPlanning/Optimization/PolynomialOperators/OperatorMatrix.h"
#include "Source/MotionPlanning/PolynomialOperators.h"

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators {
namespace {

namespace Matrices = ::Kestrova::Robotics::MotionPlanning::PolynomialOperators;

}  // namespace

Integral::Integral(std::uint64_t n, std::uint64_t nglp)
	: AbstractFunctionDenseDifferential<Polynomial, double>(static_cast<int>(n * nglp), 1)
	, integralRow(Matrices::getIntegralRowVector(IntervalPartitionXd(0.0, 1.0, static_cast<int>(n)), nglp))
	, n(n)
	, nglp(nglp)
{}

Integral::~Integral() = default;

Any Integral::codomainBufferImpl() const
{
	return Any(0.0);
}

bool Integral::valueImpl(const Polynomial& x, double& y) const
{
	if (!hasShape(x, n, nglp, 1))
	{
		return false;
	}
	// Refilled first, since the weights scale with each sub-interval's length.
	Matrices::fillIntegralRowVector(x.intervalPartition(), nglp, integralRow);
	// With the n=1, nglp=2 row and values a and b, this gives (a+b)/2.
	y = integralRow.dot(x.constValues.transpose());
	return true;
}

bool Integral::valueAndDifferentialDenseImpl(const Polynomial& x, double& y, DenseJacobianRef& J) const
{
	// J must have n*nglp columns; the column check runs before any value is computed.
	if (J.cols() != integralRow.size() || !Integral::valueImpl(x, y))
	{
		return false;
	}
	// The integral is linear, so its gradient is the weight row itself.
	J.rowwise() = integralRow;
	return true;
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators
