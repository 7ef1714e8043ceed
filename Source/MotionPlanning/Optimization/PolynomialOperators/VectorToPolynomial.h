#pragma once

#include "Source/MotionPlanning/IntervalPartitionXd.h"
#include "Source/MotionPlanning/Optimization/PolynomialOperators/FunctionVecToPol.h"

#include <cstdint>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators {

/// A vector of values read as a Polynomial on the partition the operator keeps;
/// its Jacobian is the identity.
class VectorToPolynomial : public FunctionVecToPol
{
public:
	VectorToPolynomial(IntervalPartitionXd partition, std::uint64_t nglp, std::uint64_t dim);
	~VectorToPolynomial() override;

	SparseMatrix differentialSparsityStructure() const override;
	bool valueImpl(const Eigen::Ref<const Eigen::VectorXd>& x, Polynomial& y) const override;
	/// False, writing nothing, unless J stores exactly one entry per column.
	bool valueAndDifferentialSparseImpl(
		const Eigen::Ref<const Eigen::VectorXd>& x, Polynomial& y, SparseJacobianRef& J) const override;

private:
	IntervalPartitionXd partition;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators
