/*
 * Declares the duration function on Polynomials with nIntervals sub-intervals.
 */
#pragma once

#include "Source/MotionPlanning/Optimization/AbstractFunctionDenseDifferential.h"
#include "Source/MotionPlanning/Polynomial.h"

#include <cstdint>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition {

/// The duration of a Polynomial: the sum of its sub-interval lengths.
class ExecutionTime : public AbstractFunctionDenseDifferential<Polynomial, double>
{
public:
	// The domain counts nIntervals lengths and nIntervals·nglp·dim values, for example 3·(4·2 + 1)
	// = 27, and the codomain is a single scalar.
	ExecutionTime(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim);
	~ExecutionTime() override;

	/// The double 0.0.
	Any codomainBufferImpl() const override;
	bool valueImpl(const Polynomial& x, double& y) const override;
	bool valueAndDifferentialDenseImpl(const Polynomial& x, double& y, DenseJacobianRef& J) const override;

private:
	// Number of leading Jacobian columns that are set to one.
	std::uint64_t nIntervals;
	std::uint64_t nglp;
	std::uint64_t dim;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition
