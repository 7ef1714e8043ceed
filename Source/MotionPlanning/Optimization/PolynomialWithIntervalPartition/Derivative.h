#pragma once

#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/FunctionPolToPol.h"

#include <cstdint>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition {

/// The order-th time derivative at every point, each sub-interval on its own;
/// the output carries the input's lengths. On sub-interval k it scales with
/// len_k^(-order), which gives the length columns of the Jacobian. Its matrix is
/// rewritten for every input: one thread at a time.
class Derivative : public FunctionPolToPol
{
public:
	Derivative(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order);
	~Derivative() override;

	SparseMatrix differentialSparsityStructure() const override;
	bool valueImpl(const Polynomial& x, Polynomial& y) const override;
	bool valueAndDifferentialSparseImpl(const Polynomial& x, Polynomial& y, SparseJacobianRef& J) const override;

private:
	std::uint64_t order;
	mutable SparseMatrix matrix;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition
