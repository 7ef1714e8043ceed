/*
 * Declares the adapter whose output is the Polynomial's own variable vector.
 */
#pragma once

#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/FunctionPolToVec.h"

#include <cstdint>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition {

/// A Polynomial as its variable vector [lengths; values]; the identity on the variables.
class PolynomialToVector : public FunctionPolToVec
{
public:
	// The output size comes from nIntervals, nglp and dim alone.
	PolynomialToVector(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim);
	~PolynomialToVector() override;

	// Identity pattern, in which output entry i depends only on variable i.
	SparseMatrix differentialSparsityStructure() const override;
	bool valueImpl(const Polynomial& x, Eigen::Ref<Eigen::VectorXd>& y) const override;
	bool valueAndDifferentialSparseImpl(const Polynomial& x, Eigen::Ref<Eigen::VectorXd>& y, SparseJacobianRef& J) const override;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition
