#pragma once

#include "Source/MotionPlanning/Optimization/AbstractFunctionDenseDifferential.h"
#include "Source/MotionPlanning/Polynomial.h"

#include <Eigen/Core>

#include <cstdint>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators {

/// The integral over the whole domain of a one-coordinate Polynomial, by the
/// Legendre-Gauss-Lobatto quadrature; its gradient is the row of weights
/// w_k*h_i/2, rewritten for the partition of every input (one thread at a time).
class Integral : public AbstractFunctionDenseDifferential<Polynomial, double>
{
public:
	Integral(std::uint64_t n, std::uint64_t nglp);
	~Integral() override;

	/// The double 0.0.
	Any codomainBufferImpl() const override;
	bool valueImpl(const Polynomial& x, double& y) const override;
	bool valueAndDifferentialDenseImpl(const Polynomial& x, double& y, DenseJacobianRef& J) const override;

private:
	mutable Eigen::RowVectorXd integralRow;
	std::uint64_t n;
	std::uint64_t nglp;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators
