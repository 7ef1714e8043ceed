/*
 * Sets the sizes shared by Polynomial-to-vector operators, supplies their output buffer and checks
 * the shapes of input and output.
 */
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/FunctionPolToVec.h"

#include "Source/MotionPlanning/Optimization/PolynomialOperators/OperatorMatrix.h"

#include <algorithm>
#include <cstdlib>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition {

FunctionPolToVec::FunctionPolToVec(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim, int codomainDimension)
	: AbstractFunctionSparseDifferential<Polynomial, Eigen::VectorXd>(
		  static_cast<int>(nIntervals * (nglp * dim + 1)), codomainDimension)
	, nIntervals(nIntervals)
	, nglp(nglp)
	, dim(dim)
{}

Any FunctionPolToVec::codomainBufferImpl() const
{
	// std::max turns a negative codomain dimension into an empty buffer; the entries depend on the
	// C library's global rand state, so successive buffers differ.
	Eigen::VectorXd buffer(std::max(codomainDimension(), 0));
	for (Eigen::Index i = 0; i < buffer.size(); ++i)
	{
		buffer[i] = 2.0 * static_cast<double>(std::rand()) / 2147483647.0 - 1.0;
	}
	return Any(std::move(buffer));
}

bool FunctionPolToVec::fits(const Polynomial& x, const Eigen::Ref<Eigen::VectorXd>& y) const
{
	// y must match the codomain size exactly, and x must have nIntervals sub-intervals of nglp
	// points in dim coordinates.
	return PolynomialOperators::hasShape(x, nIntervals, nglp, dim) && y.size() == codomainDimension();
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition
