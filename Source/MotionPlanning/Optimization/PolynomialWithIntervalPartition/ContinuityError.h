#pragma once

#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/FunctionPolToVec.h"

#include <cstdint>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition {

/// Jumps of the derivatives of orders 0 .. order at the inner break points
/// (row (q*(nIntervals - 1) + j)*dim + c); a jump of order q >= 1 depends on the
/// lengths of the two sub-intervals beside the break point.
/// Its matrix is rewritten for every input: one thread at a time.
class ContinuityError : public FunctionPolToVec
{
public:
	ContinuityError(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order);
	~ContinuityError() override;

	SparseMatrix differentialSparsityStructure() const override;
	bool valueImpl(const Polynomial& x, Eigen::Ref<Eigen::VectorXd>& y) const override;
	bool valueAndDifferentialSparseImpl(const Polynomial& x, Eigen::Ref<Eigen::VectorXd>& y, SparseJacobianRef& J) const override;

private:
	std::uint64_t order;
	mutable SparseMatrix matrix;
	Eigen::Index patternNonZeros;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition
