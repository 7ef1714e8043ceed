/*
 * Declares the operator that keeps a Polynomial's values and discards its lengths, so every value
 * coefficient can become its own row.
 */
#pragma once

#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/FunctionPolToVec.h"

#include <cstdint>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition {

/// The values of a Polynomial without its lengths.
class PolynomialWithPartitionToVectorOfCoefficients : public FunctionPolToVec
{
public:
	// The output size is nIntervals·nglp·dim, one row per value.
	PolynomialWithPartitionToVectorOfCoefficients(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim);
	~PolynomialWithPartitionToVectorOfCoefficients() override;

	// Each row has one entry, in the value column matching that row.
	SparseMatrix differentialSparsityStructure() const override;
	bool valueImpl(const Polynomial& x, Eigen::Ref<Eigen::VectorXd>& y) const override;
	bool valueAndDifferentialSparseImpl(const Polynomial& x, Eigen::Ref<Eigen::VectorXd>& y, SparseJacobianRef& J) const override;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition
