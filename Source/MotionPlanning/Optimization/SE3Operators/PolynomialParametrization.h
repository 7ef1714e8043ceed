#pragma once

#include "Source/MotionPlanning/Optimization/AbstractFunctionSparseDifferential.h"
#include "Source/MotionPlanning/Polynomial.h"
#include "Source/MotionPlanning/PolynomialSE3.h"

#include <cstdint>

namespace Kestrova::Robotics::MotionPlanning::Optimization::SE3Operators {

/// SE3::parametrization at every collocation point: a 6-dimensional polynomial of
/// chart coordinates to the cached poses of a pose polynomial on the same
/// partition (whose coordinates follow at its next value). The Jacobian is
/// block-diagonal, one 6 x 6 block per point. A point whose rotation is refused
/// makes the result false, after the walk has visited every point.
class PolynomialParametrization : public AbstractFunctionSparseDifferential<Polynomial, SE3::PolynomialSE3>
{
public:
	PolynomialParametrization(std::uint64_t numberOfIntervals, std::uint64_t nglp);
	~PolynomialParametrization() override;

	SparseMatrix differentialSparsityStructure() const override;
	Any codomainBufferImpl() const override;
	bool valueImpl(const Polynomial& x, SE3::PolynomialSE3& y) const override;
	bool valueAndDifferentialSparseImpl(const Polynomial& x, SE3::PolynomialSE3& y, SparseJacobianRef& J) const override;

private:
	bool walk(const Polynomial& x, SE3::PolynomialSE3& y, double* jacobianValues) const;

	std::uint64_t nglp;
	std::uint64_t numberOfIntervals;
	mutable Eigen::MatrixXd work;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::SE3Operators
