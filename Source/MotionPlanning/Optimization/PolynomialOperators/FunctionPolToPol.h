#pragma once

#include "Source/MotionPlanning/Optimization/AbstractFunctionSparseDifferential.h"
#include "Source/MotionPlanning/Polynomial.h"

#include <cstdint>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators {

/// Base of the operators from a Polynomial of n sub-intervals, nglp points and
/// inputDim coordinates to one of outputDim coordinates on the same sub-intervals.
class FunctionPolToPol : public AbstractFunctionSparseDifferential<Polynomial, Polynomial>
{
public:
	FunctionPolToPol(std::uint64_t n, std::uint64_t nglp, std::uint64_t inputDim, std::uint64_t outputDim);

	/// Zeros on the canonical partition.
	Any codomainBufferImpl() const override;

protected:
	std::uint64_t n;
	std::uint64_t nglp;
	std::uint64_t inputDim;
	std::uint64_t outputDim;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators
