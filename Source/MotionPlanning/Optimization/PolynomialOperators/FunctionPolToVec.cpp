/*
 * Sizes operators from a Polynomial to a plain vector and builds their output buffer with
 * pseudo-random entries.
 */
#include "Source/MotionPlanning/Optimization/PolynomialOperators/FunctionPolToVec.h"

#include <algorithm>
#include <cstdlib>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators {

// Domain size is n*nglp*dim; the codomain size is given by the subclass.
FunctionPolToVec::FunctionPolToVec(std::uint64_t n, std::uint64_t nglp, std::uint64_t dim, int codomainDimension)
	: AbstractFunctionSparseDifferential<Polynomial, Eigen::VectorXd>(static_cast<int>(n * nglp * dim), codomainDimension)
	, n(n)
	, nglp(nglp)
	, dim(dim)
{}

Any FunctionPolToVec::codomainBufferImpl() const
{
	// A negative codomain size is clamped to an empty buffer.
	Eigen::VectorXd buffer(std::max(codomainDimension(), 0));
	for (Eigen::Index i = 0; i < buffer.size(); ++i)
	{
		// Each entry is 2*rand()/2147483647 - 1; e.g. rand() returning 0 gives -1.0.
		buffer[i] = 2.0 * static_cast<double>(std::rand()) / 2147483647.0 - 1.0;
	}
	return Any(std::move(buffer));
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators
