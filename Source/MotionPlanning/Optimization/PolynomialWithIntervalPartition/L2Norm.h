#pragma once

#include "Source/MotionPlanning/Optimization/AbstractFunctionDenseDifferential.h"
#include "Source/MotionPlanning/Polynomial.h"
#include "Source/MotionPlanning/PolynomialOperators.h"

#include <cstdint>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition {

/// The squared L2 norm of a Polynomial over its partition (the quadrature
/// vᵀ·M·v), as a function of its lengths and values. M is rewritten for every
/// input: one thread at a time.
class L2Norm : public AbstractFunctionDenseDifferential<Polynomial, double>
{
public:
	L2Norm(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim);
	~L2Norm() override;

	/// The double 0.0.
	Any codomainBufferImpl() const override;
	bool valueImpl(const Polynomial& x, double& y) const override;
	bool valueAndDifferentialDenseImpl(const Polynomial& x, double& y, DenseJacobianRef& J) const override;

private:
	std::uint64_t nIntervals;
	std::uint64_t nglp;
	std::uint64_t dim;
	mutable SparseMatrix normMatrix;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition
