#pragma once

#include "Source/MotionPlanning/Optimization/PolynomialOperators/FunctionPolToVec.h"

#include <cstdint>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators {

/// The order-th derivative, in the polynomial's parameter, at the end.
/// Linear in the values; its matrix is rewritten for the partition of every input.
/// One operator is evaluated by one thread at a time.
class FinalPointDerivative : public FunctionPolToVec
{
public:
	FinalPointDerivative(std::uint64_t n, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order);
	~FinalPointDerivative() override;

	SparseMatrix differentialSparsityStructure() const override;
	bool valueImpl(const Polynomial& x, Eigen::Ref<Eigen::VectorXd>& y) const override;
	bool valueAndDifferentialSparseImpl(const Polynomial& x, Eigen::Ref<Eigen::VectorXd>& y, SparseJacobianRef& J) const override;

private:
	std::uint64_t order;
	mutable SparseMatrix matrix;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators
