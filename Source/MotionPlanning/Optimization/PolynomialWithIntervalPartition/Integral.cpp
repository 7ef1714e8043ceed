/*
 * Integrates a one-coordinate Polynomial by quadrature, as the dot product of a row vector with
 * its values. It also gives the dense gradient over lengths, then values. The row vector is sized
 * on a partition of 0 to 1 and refilled from each input's lengths before use.
 */
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/Integral.h"

#include "Source/MotionPlanning/Optimization/PolynomialOperators/OperatorMatrix.h"
#include "Source/MotionPlanning/PolynomialOperators.h"

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition {
namespace {

namespace Matrices = ::Kestrova::Robotics::MotionPlanning::PolynomialOperators;

}  // namespace

Integral::Integral(std::uint64_t nIntervals, std::uint64_t nglp)
	: AbstractFunctionDenseDifferential<Polynomial, double>(static_cast<int>(nIntervals * (nglp + 1)), 1)
	, integralRow(Matrices::getIntegralRowVector(IntervalPartitionXd(0.0, 1.0, static_cast<int>(nIntervals)), nglp))
	, nIntervals(nIntervals)
	, nglp(nglp)
{}

Integral::~Integral() = default;

Any Integral::codomainBufferImpl() const
{
	return Any(0.0);
}

bool Integral::valueImpl(const Polynomial& x, double& y) const
{
	if (!PolynomialOperators::hasShape(x, nIntervals, nglp, 1))
	{
		return false;
	}
	Matrices::fillIntegralRowVector(x.intervalPartition(), nglp, integralRow);
	y = integralRow.dot(x.constValues.transpose());
	return true;
}

bool Integral::valueAndDifferentialDenseImpl(const Polynomial& x, double& y, DenseJacobianRef& J) const
{
	if (J.rows() != 1 || J.cols() != domainDimension() || !valueImpl(x, y))
	{
		return false;
	}
	const auto lengths = static_cast<Eigen::Index>(nIntervals);
	// The integral is linear in the values, so their columns are the refilled row vector itself.
	J.block(0, lengths, 1, integralRow.size()) = integralRow;
	const Eigen::VectorXd& weights = x.collocationData()->weights;
	for (Eigen::Index k = 0; k < lengths; ++k)
	{
		// This matches an integral of h_k/2·Σ w_o·v_o per sub-interval: with 2 points both weights
		// are 1, so values 3 and 5 give 4.
		J(0, k) = 0.5 * weights.dot(*x.intervalSegment(static_cast<std::size_t>(k)));
	}
	return true;
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition
