#pragma once

#include "Source/MotionPlanning/Optimization/AbstractFunctionDenseDifferential.h"
#include "Source/MotionPlanning/Polynomial.h"

#include <Eigen/Core>

#include <cstdint>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition {

/// The integral of a one-coordinate Polynomial over its domain by the
/// Legendre-Gauss-Lobatto quadrature, as a function of its lengths and values.
/// Its row vector is rewritten for every input: one thread at a time.
class Integral : public AbstractFunctionDenseDifferential<Polynomial, double>
{
public:
	Integral(std::uint64_t nIntervals, std::uint64_t nglp);
	~Integral() override;

	/// The double 0.0.
	Any codomainBufferImpl() const override;
	bool valueImpl(const Polynomial& x, double& y) const override;
	bool valueAndDifferentialDenseImpl(const Polynomial& x, double& y, DenseJacobianRef& J) const override;

private:
	mutable Eigen::RowVectorXd integralRow;
	std::uint64_t nIntervals;
	std::uint64_t nglp;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition
