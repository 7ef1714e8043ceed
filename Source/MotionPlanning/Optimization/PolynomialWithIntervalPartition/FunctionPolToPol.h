#pragma once

#include "Source/MotionPlanning/Optimization/AbstractFunctionSparseDifferential.h"
#include "Source/MotionPlanning/Polynomial.h"

#include <cstdint>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition {

/// Base of the operators from a Polynomial of nIntervals sub-intervals, nglp
/// points and dimIn coordinates to one of dimOut coordinates; both count as
/// their lengths followed by their values.
class FunctionPolToPol : public AbstractFunctionSparseDifferential<Polynomial, Polynomial>
{
public:
	FunctionPolToPol(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dimIn, std::uint64_t dimOut);

	/// Zeros on the canonical partition.
	Any codomainBufferImpl() const override;

protected:
	std::uint64_t nIntervals;
	std::uint64_t nglp;
	std::uint64_t dimIn;
	std::uint64_t dimOut;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition
