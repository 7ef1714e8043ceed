#pragma once

#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/FunctionVecToPol.h"

#include <cstdint>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition {

/// The variable vector [lengths; values] as a Polynomial starting at 0. Lengths
/// of at most 0.001, and lengths that are not finite numbers, are refused: the
/// evaluation fails and leaves the output as it was.
class VectorToPolynomial : public FunctionVecToPol
{
public:
	VectorToPolynomial(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim);
	~VectorToPolynomial() override;

	SparseMatrix differentialSparsityStructure() const override;
	bool valueImpl(const Eigen::Ref<const Eigen::VectorXd>& x, Polynomial& y) const override;
	bool valueAndDifferentialSparseImpl(
		const Eigen::Ref<const Eigen::VectorXd>& x, Polynomial& y, SparseJacobianRef& J) const override;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition
