/*
 * Sets the sizes shared by Polynomial-to-Polynomial operators and supplies their output buffer.
 */
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/FunctionPolToPol.h"

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition {

// Each side counts one length plus nglp·dim values per sub-interval: with 2 intervals, 3 points,
// dimIn 2 and dimOut 1, the domain is 14 and the codomain is 8.
FunctionPolToPol::FunctionPolToPol(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dimIn, std::uint64_t dimOut)
	: AbstractFunctionSparseDifferential<Polynomial, Polynomial>(
		  static_cast<int>(nIntervals * (nglp * dimIn + 1)), static_cast<int>(nIntervals * (nglp * dimOut + 1)))
	, nIntervals(nIntervals)
	, nglp(nglp)
	, dimIn(dimIn)
	, dimOut(dimOut)
{}

Any FunctionPolToPol::codomainBufferImpl() const
{
	return Any(Polynomial(nIntervals, nglp, dimOut));
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition
