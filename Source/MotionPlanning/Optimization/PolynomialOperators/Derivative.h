#pragma once

#include "Source/MotionPlanning/Optimization/PolynomialOperators/FunctionPolToPol.h"

#include <cstdint>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators {

/// The order-th derivative (in the polynomial's parameter) at every point, each
/// sub-interval on its own; the output carries the input's partition. Its
/// matrix is rewritten for the partition of every input, so one operator object
/// is evaluated by one thread at a time.
class Derivative : public FunctionPolToPol
{
public:
	Derivative(std::uint64_t n, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order);
	~Derivative() override;

	SparseMatrix differentialSparsityStructure() const override;
	bool valueImpl(const Polynomial& x, Polynomial& y) const override;
	bool valueAndDifferentialSparseImpl(const Polynomial& x, Polynomial& y, SparseJacobianRef& J) const override;

private:
	std::uint64_t order;
	mutable SparseMatrix matrix;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators
