#pragma once

#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/FunctionPolToVec.h"

#include <cstdint>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition {

/// The order-th derivative at the first point; it scales with len_0^(-order).
/// Its matrix is rewritten for every input: one thread at a time.
class InitialPointDerivative : public FunctionPolToVec
{
public:
	InitialPointDerivative(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order);
	~InitialPointDerivative() override;

	SparseMatrix differentialSparsityStructure() const override;
	bool valueImpl(const Polynomial& x, Eigen::Ref<Eigen::VectorXd>& y) const override;
	bool valueAndDifferentialSparseImpl(const Polynomial& x, Eigen::Ref<Eigen::VectorXd>& y, SparseJacobianRef& J) const override;

private:
	std::uint64_t order;
	mutable SparseMatrix matrix;
	Eigen::Index patternNonZeros;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition
