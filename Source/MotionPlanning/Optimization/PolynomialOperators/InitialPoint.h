#pragma once

#include "Source/MotionPlanning/Optimization/PolynomialOperators/FunctionPolToVec.h"

#include <cstdint>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators {

/// The value at the first point of the first sub-interval.
/// Linear in the values; its matrix does not depend on the partition.
/// One operator is evaluated by one thread at a time.
class InitialPoint : public FunctionPolToVec
{
public:
	InitialPoint(std::uint64_t n, std::uint64_t nglp, std::uint64_t dim);
	~InitialPoint() override;

	SparseMatrix differentialSparsityStructure() const override;
	bool valueImpl(const Polynomial& x, Eigen::Ref<Eigen::VectorXd>& y) const override;
	bool valueAndDifferentialSparseImpl(const Polynomial& x, Eigen::Ref<Eigen::VectorXd>& y, SparseJacobianRef& J) const override;

private:
	mutable SparseMatrix matrix;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators
