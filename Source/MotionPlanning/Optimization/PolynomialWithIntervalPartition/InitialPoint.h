/*
 * Declares the first-point value operator on Polynomials.
 */
#pragma once

#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/FunctionPolToVec.h"

#include <cstdint>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition {

/// The value at the first point; independent of the lengths.
class InitialPoint : public FunctionPolToVec
{
public:
	// The output has dim entries, one per coordinate.
	InitialPoint(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim);
	~InitialPoint() override;

	SparseMatrix differentialSparsityStructure() const override;
	bool valueImpl(const Polynomial& x, Eigen::Ref<Eigen::VectorXd>& y) const override;
	bool valueAndDifferentialSparseImpl(const Polynomial& x, Eigen::Ref<Eigen::VectorXd>& y, SparseJacobianRef& J) const override;

private:
	// Built once at construction and not mutable, since no input rewrites it.
	SparseMatrix matrix;
	// Nonzero count of the Jacobian pattern, cached to check each Jacobian passed in.
	Eigen::Index patternNonZeros;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition
