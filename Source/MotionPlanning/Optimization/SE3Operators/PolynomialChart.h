#pragma once

#include "Source/MotionPlanning/Optimization/AbstractFunctionSparseDifferential.h"
#include "Source/MotionPlanning/Polynomial.h"
#include "Source/MotionPlanning/PolynomialSE3.h"

#include <cstdint>

namespace Kestrova::Robotics::MotionPlanning::Optimization::SE3Operators {

/// SE3::chart at every collocation point: the cached poses of a pose polynomial
/// to a 6-dimensional polynomial of chart coordinates on the same partition. The
/// Jacobian is block-diagonal, one 6 x 6 block per point.
class PolynomialChart : public AbstractFunctionSparseDifferential<SE3::PolynomialSE3, Polynomial>
{
public:
	PolynomialChart(std::uint64_t numberOfIntervals, std::uint64_t nglp);
	~PolynomialChart() override;

	SparseMatrix differentialSparsityStructure() const override;
	Any codomainBufferImpl() const override;
	bool valueImpl(const SE3::PolynomialSE3& x, Polynomial& y) const override;
	bool valueAndDifferentialSparseImpl(const SE3::PolynomialSE3& x, Polynomial& y, SparseJacobianRef& J) const override;

private:
	bool walk(const SE3::PolynomialSE3& x, Polynomial& y, double* jacobianValues) const;

	std::uint64_t nglp;
	std::uint64_t numberOfIntervals;
	mutable Eigen::MatrixXd work;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::SE3Operators
