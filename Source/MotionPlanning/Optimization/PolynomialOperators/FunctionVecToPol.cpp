/*
 * Sizes operators from a plain vector to a Polynomial and builds their output buffer.
 */
#include "Source/MotionPlanning/Optimization/PolynomialOperators/FunctionVecToPol.h"

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators {

// Codomain size is n*nglp*dim; e.g. n=2, nglp=5, dim=3 gives 30.
FunctionVecToPol::FunctionVecToPol(int domainDimension, std::uint64_t n, std::uint64_t nglp, std::uint64_t dim)
	: AbstractFunctionSparseDifferential<Eigen::VectorXd, Polynomial>(domainDimension, static_cast<int>(n * nglp * dim))
	, n(n)
	, nglp(nglp)
	, dim(dim)
{}

Any FunctionVecToPol::codomainBufferImpl() const
{
	// A fresh Polynomial of dim coordinates to be written by the subclass.
	return Any(Polynomial(n, nglp, dim));
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators
