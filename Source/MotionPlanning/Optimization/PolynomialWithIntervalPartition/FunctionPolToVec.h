#pragma once

#include "Source/MotionPlanning/Optimization/AbstractFunctionSparseDifferential.h"
#include "Source/MotionPlanning/Polynomial.h"

#include <Eigen/Core>

#include <cstdint>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition {

/// Base of the operators from a Polynomial of nIntervals sub-intervals, nglp
/// points and dim coordinates, counted as its lengths followed by its values,
/// to a vector.
class FunctionPolToVec : public AbstractFunctionSparseDifferential<Polynomial, Eigen::VectorXd>
{
public:
	FunctionPolToVec(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim, int codomainDimension);

	/// codomainDimension entries uniform in [-1, 1], from the C library's rand.
	Any codomainBufferImpl() const override;

protected:
	/// Whether x has the construction's shape (logged otherwise) and y the codomain's size.
	bool fits(const Polynomial& x, const Eigen::Ref<Eigen::VectorXd>& y) const;

	std::uint64_t nIntervals;
	std::uint64_t nglp;
	std::uint64_t dim;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition
