#pragma once

#include "Source/MotionPlanning/Optimization/AbstractFunctionDenseDifferential.h"
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/Derivative.h"
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/L2Norm.h"

#include <cstdint>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition {

/// The weighted sum, over the terms (weight, order), of the squared L2 norm of
/// the order-th derivative of a Polynomial, as a function of its lengths and
/// values. Evaluations count and time the inner derivatives and norm. The
/// buffers are rewritten for every input: one thread at a time.
class SobolevSemiNorm : public AbstractFunctionDenseDifferential<Polynomial, double>
{
public:
	/// At least one term; std::invalid_argument otherwise.
	SobolevSemiNorm(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim,
		const std::vector<std::pair<double, std::uint64_t>>& terms);
	~SobolevSemiNorm() override;

	/// The double 0.0.
	Any codomainBufferImpl() const override;
	bool valueImpl(const Polynomial& x, double& y) const override;
	bool valueAndDifferentialDenseImpl(const Polynomial& x, double& y, DenseJacobianRef& J) const override;

	const std::vector<std::tuple<double, std::unique_ptr<Derivative>>>& terms() const { return weightedDerivatives; }
	const L2Norm& innerNorm() const { return norm; }

private:
	std::uint64_t nIntervals;
	std::uint64_t nglp;
	std::uint64_t dim;
	std::vector<std::tuple<double, std::unique_ptr<Derivative>>> weightedDerivatives;
	mutable SparseMatrix derivativeJacobian;
	mutable DenseMatrix normGradient;
	mutable Polynomial derivative;
	L2Norm norm;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition
