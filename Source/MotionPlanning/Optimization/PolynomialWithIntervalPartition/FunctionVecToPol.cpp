/*
 * Sets the sizes shared by vector-to-Polynomial operators and supplies their output buffer.
 */
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/FunctionVecToPol.h"

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition {

// The codomain counts nIntervals lengths followed by nIntervals·nglp·dim values, while
// domainDimension is taken as given.
FunctionVecToPol::FunctionVecToPol(int domainDimension, std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim)
	: AbstractFunctionSparseDifferential<Eigen::VectorXd, Polynomial>(
		  domainDimension, static_cast<int>(nIntervals * (nglp * dim + 1)))
	, nIntervals(nIntervals)
	, nglp(nglp)
	, dim(dim)
{}

Any FunctionVecToPol::codomainBufferImpl() const
{
	return Any(Polynomial(nIntervals, nglp, dim));
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition
