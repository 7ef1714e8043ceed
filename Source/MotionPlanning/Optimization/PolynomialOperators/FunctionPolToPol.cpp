/*
 * Sizes operators between Polynomials with the same n and nglp, and builds their output buffer.
 */
#include "Source/MotionPlanning/Optimization/PolynomialOperators/FunctionPolToPol.h"

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators {

// Flat sizes are n*nglp*coordinates, e.g. n=3, nglp=4, inputDim=2 gives 24 inputs.
FunctionPolToPol::FunctionPolToPol(std::uint64_t n, std::uint64_t nglp, std::uint64_t inputDim, std::uint64_t outputDim)
	: AbstractFunctionSparseDifferential<Polynomial, Polynomial>(
		  static_cast<int>(n * nglp * inputDim), static_cast<int>(n * nglp * outputDim))
	, n(n)
	, nglp(nglp)
	, inputDim(inputDim)
	, outputDim(outputDim)
{}

Any FunctionPolToPol::codomainBufferImpl() const
{
	// A fresh Polynomial of outputDim coordinates, ready to be written by valueImpl.
	return Any(Polynomial(n, nglp, outputDim));
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators
