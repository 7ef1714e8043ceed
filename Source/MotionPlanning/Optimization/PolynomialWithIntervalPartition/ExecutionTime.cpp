/*
 * Returns the total duration of a Polynomial as the sum of its sub-interval lengths, with a dense
 * one-row Jacobian.
 */
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/ExecutionTime.h"

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition {

ExecutionTime::ExecutionTime(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim)
	: AbstractFunctionDenseDifferential<Polynomial, double>(static_cast<int>(nIntervals * (nglp * dim + 1)), 1)
	, nIntervals(nIntervals)
	, nglp(nglp)
	, dim(dim)
{}

ExecutionTime::~ExecutionTime() = default;

Any ExecutionTime::codomainBufferImpl() const
{
	return Any(0.0);
}

bool ExecutionTime::valueImpl(const Polynomial& x, double& y) const
{
	y = x.intervalPartition().constSubIntervalLengths.sum();
	return true;
}

bool ExecutionTime::valueAndDifferentialDenseImpl(const Polynomial& x, double& y, DenseJacobianRef& J) const
{
	if (J.rows() != 1 || J.cols() != domainDimension() || !valueImpl(x, y))
	{
		return false;
	}
	// The duration is linear in the lengths and independent of the values, so the row is ones over
	// the first nIntervals columns and zeros elsewhere; with 2 intervals of 3 one-coordinate
	// points it is [1, 1, 0, 0, 0, 0, 0, 0].
	J.setZero();
	J.leftCols(static_cast<Eigen::Index>(nIntervals)).setOnes();
	return true;
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition
