#pragma once

#include "Source/MotionPlanning/Optimization/AbstractFunctionSparseDifferential.h"
#include "Source/MotionPlanning/Polynomial.h"

#include <Eigen/Core>

#include <cstdint>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators {

/// Base of the operators from a vector to a Polynomial of n sub-intervals, nglp
/// points and dim coordinates.
class FunctionVecToPol : public AbstractFunctionSparseDifferential<Eigen::VectorXd, Polynomial>
{
public:
	FunctionVecToPol(int domainDimension, std::uint64_t n, std::uint64_t nglp, std::uint64_t dim);

	/// Zeros on the canonical partition.
	Any codomainBufferImpl() const override;

protected:
	std::uint64_t n;
	std::uint64_t nglp;
	std::uint64_t dim;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators
