#pragma once

#include "Source/MotionPlanning/Optimization/AbstractFunctionSparseDifferential.h"
#include "Source/MotionPlanning/Polynomial.h"

#include <Eigen/Core>

#include <cstdint>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators {

/// Base of the operators from a Polynomial of n sub-intervals, nglp points and
/// dim coordinates to a vector.
class FunctionPolToVec : public AbstractFunctionSparseDifferential<Polynomial, Eigen::VectorXd>
{
public:
	FunctionPolToVec(std::uint64_t n, std::uint64_t nglp, std::uint64_t dim, int codomainDimension);

	/// codomainDimension entries uniform in [-1, 1], from the C library's rand.
	Any codomainBufferImpl() const override;

protected:
	std::uint64_t n;
	std::uint64_t nglp;
	std::uint64_t dim;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators
