#pragma once

#include "Source/MotionPlanning/MPolynomial.h"
#include "Source/MotionPlanning/Optimization/AbstractFunctionSparseDifferential.h"
#include "Source/MotionPlanning/PolynomialSE3.h"

#include <cstdint>

namespace Kestrova::Robotics::MotionPlanning::Optimization::SE3Operators {

/// Pose error to a target pose polynomial at every collocation point:
/// value k = Error(target pose k, pose k). The target is borrowed: it must
/// outlive the operator and keep its number of points; changes of its poses
/// take effect at the next evaluation.
class ErrorToPolynomial : public AbstractFunctionSparseDifferential<SE3::PolynomialSE3, MPolynomial<double>>
{
public:
	explicit ErrorToPolynomial(const SE3::PolynomialSE3& target);
	~ErrorToPolynomial() override;

	SparseMatrix differentialSparsityStructure() const override;
	Any codomainBufferImpl() const override;
	bool valueImpl(const SE3::PolynomialSE3& x, MPolynomial<double>& y) const override;
	bool valueAndDifferentialSparseImpl(const SE3::PolynomialSE3& x, MPolynomial<double>& y, SparseJacobianRef& J) const override;

private:
	bool walk(const SE3::PolynomialSE3& x, MPolynomial<double>& y, double* jacobianValues) const;

	std::uint64_t nglp;
	IntervalPartitionXd partition;
	const SE3::PolynomialSE3& target;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::SE3Operators
