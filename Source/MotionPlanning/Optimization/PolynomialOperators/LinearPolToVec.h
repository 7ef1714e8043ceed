#pragma once

#include "Source/MotionPlanning/Optimization/PolynomialOperators/FunctionPolToVec.h"

#include <cstdint>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators {

/// An operator that is linear in the polynomial's values: y = M x. The matrix is
/// its own Jacobian. Operators whose matrix depends on the sub-interval lengths
/// rewrite it for the partition of each input (refit).
/// One operator is evaluated by one thread at a time.
class LinearPolToVec : public FunctionPolToVec
{
public:
	SparseMatrix differentialSparsityStructure() const override;
	bool valueImpl(const Polynomial& x, Eigen::Ref<Eigen::VectorXd>& y) const override;
	bool valueAndDifferentialSparseImpl(const Polynomial& x, Eigen::Ref<Eigen::VectorXd>& y, SparseJacobianRef& J) const override;

protected:
	LinearPolToVec(std::uint64_t n, std::uint64_t nglp, std::uint64_t dim, int rows, SparseMatrix matrix);

	/// n sub-intervals of length 1, the partition the matrix is first made for.
	static IntervalPartitionXd unitPartition(std::uint64_t n);
	/// Rewrites the matrix's coefficients for the partition; the default keeps them.
	virtual void refit(const IntervalPartitionXd& partition, SparseMatrix& matrix) const;
	/// False when the operator was made with arguments it cannot evaluate.
	virtual bool isEvaluable() const { return true; }

private:
	mutable SparseMatrix m_matrix;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators
