#pragma once

#include "Source/MotionPlanning/Optimization/AbstractFunctionSparseDifferential.h"
#include "Source/MotionPlanning/Polynomial.h"

#include <Eigen/Core>

#include <cstdint>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition {

/// Base of the operators from a vector to a Polynomial of nIntervals
/// sub-intervals, nglp points and dim coordinates, counted as its lengths
/// followed by its values.
class FunctionVecToPol : public AbstractFunctionSparseDifferential<Eigen::VectorXd, Polynomial>
{
public:
	FunctionVecToPol(int domainDimension, std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim);

	/// Zeros on the canonical partition.
	Any codomainBufferImpl() const override;

protected:
	std::uint64_t nIntervals;
	std::uint64_t nglp;
	std::uint64_t dim;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition
