/*
 * Computes a weighted sum of squared L2 norms of several derivatives of a Polynomial, and its
 * gradient by the chain rule. Each term's Derivative writes into one shared Polynomial buffer,
 * which the L2Norm then reads. Terms are therefore processed one at a time, and afterwards the
 * buffers hold only the last term's data. Each term's gradient is the norm's 1×n gradient times
 * the derivative's n×n Jacobian, scaled by the weight and summed.
 */
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/SobolevSemiNorm.h"

#include <stdexcept>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition {
namespace {

std::vector<std::tuple<double, std::unique_ptr<Derivative>>> makeTerms(
	std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim, const std::vector<std::pair<double, std::uint64_t>>& terms)
{
	// Refused because the constructor reads the first term to size the derivative Jacobian buffer.
	if (terms.empty())
	{
		throw std::invalid_argument("A Sobolev semi-norm needs at least one (weight, derivative order) term");
	}
	std::vector<std::tuple<double, std::unique_ptr<Derivative>>> result;
	result.reserve(terms.size());
	for (const auto& [weight, order] : terms)
	{
		result.emplace_back(weight, std::make_unique<Derivative>(nIntervals, nglp, dim, order));
	}
	return result;
}

}  // namespace

SobolevSemiNorm::SobolevSemiNorm(
	std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim, const std::vector<std::pair<double, std::uint64_t>>& terms)
	: AbstractFunctionDenseDifferential<Polynomial, double>(static_cast<int>(nIntervals * (nglp * dim + 1)), 1)
	, nIntervals(nIntervals)
	, nglp(nglp)
	, dim(dim)
	, weightedDerivatives(makeTerms(nIntervals, nglp, dim, terms))
	, derivativeJacobian(std::get<1>(weightedDerivatives.front())->differentialSparsityStructure())
	, normGradient(DenseMatrix::Zero(1, static_cast<Eigen::Index>(nIntervals * (nglp * dim + 1))))
	, derivative(nIntervals, nglp, dim)
	, norm(nIntervals, nglp, dim)
{}

SobolevSemiNorm::~SobolevSemiNorm() = default;

Any SobolevSemiNorm::codomainBufferImpl() const
{
	return Any(0.0);
}

bool SobolevSemiNorm::valueImpl(const Polynomial& x, double& y) const
{
	// Reset before summing; if a term fails, the partial sum is left in y.
	y = 0.0;
	for (const auto& [weight, operation] : weightedDerivatives)
	{
		double termNorm = 0.0;
		if (!operation->value(x, derivative) || !norm.value(derivative, termNorm))
		{
			return false;
		}
		y += weight * termNorm;
	}
	return true;
}

bool SobolevSemiNorm::valueAndDifferentialDenseImpl(const Polynomial& x, double& y, DenseJacobianRef& J) const
{
	// J's shape is checked before the value, so a wrong J fails without evaluating anything.
	if (J.rows() != 1 || J.cols() != domainDimension() || !valueImpl(x, y))
	{
		return false;
	}
	// Cleared because the terms are accumulated with +=.
	J.setZero();
	for (const auto& [weight, operation] : weightedDerivatives)
	{
		SparseJacobianRef derivativeJacobianView(derivativeJacobian);
		DenseJacobianRef gradientView(normGradient);
		double termNorm = 0.0;
		if (!operation->valueAndDifferential(x, derivative, derivativeJacobianView) ||
			!norm.valueAndDifferential(derivative, termNorm, gradientView))
		{
			return false;
		}
		// Chain rule per term. With weights 2 and 0.5, J = 2·g1·D1 + 0.5·g2·D2, where g is the
		// norm's gradient row and D the derivative's Jacobian.
		J += weight * (normGradient * derivativeJacobian);
	}
	return true;
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition
