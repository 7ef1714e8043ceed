#pragma once

#include "Source/MotionPlanning/Optimization/PolynomialOperators/FunctionPolToVec.h"

#include <cstdint>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators {

/// The value vector of a Polynomial; its Jacobian is the identity.
class PolynomialToVector : public FunctionPolToVec
{
public:
	PolynomialToVector(std::uint64_t n, std::uint64_t nglp, std::uint64_t dim);
	~PolynomialToVector() override;

	SparseMatrix differentialSparsityStructure() const override;
	bool valueImpl(const Polynomial& x, Eigen::Ref<Eigen::VectorXd>& y) const override;
	/// False, writing nothing, unless J stores exactly one entry per column.
	bool valueAndDifferentialSparseImpl(const Polynomial& x, Eigen::Ref<Eigen::VectorXd>& y, SparseJacobianRef& J) const override;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators
