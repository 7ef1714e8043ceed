/*
 * Evaluates operators of the form y = M x on a polynomial's value vector. M is held mutable so
 * that subclasses can refit its coefficients to each input's partition before the product. The
 * Jacobian path runs the same value evaluation, then copies M's coefficients into J, whose pattern
 * is the one differentialSparsityStructure returns.
 */
#include "Source/MotionPlanning/Optimization/PolynomialOperators/LinearPolToVec.h"

#include "Source/MotionPlanning/Optimization/PolynomialOperators/OperatorMatrix.h"

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators {

LinearPolToVec::LinearPolToVec(std::uint64_t n, std::uint64_t nglp, std::uint64_t dim, int rows, SparseMatrix matrix)
	: FunctionPolToVec(n, nglp, dim, rows)
	, m_matrix(std::move(matrix))
{}

IntervalPartitionXd LinearPolToVec::unitPartition(std::uint64_t n)
{
	// Start 0, end n, n pieces: n = 3 gives the sub-intervals [0,1], [1,2] and [2,3].
	return IntervalPartitionXd(0.0, static_cast<double>(n), static_cast<int>(n));
}

void LinearPolToVec::refit(const IntervalPartitionXd&, SparseMatrix&) const {}

SparseMatrix LinearPolToVec::differentialSparsityStructure() const
{
	return m_matrix;
}

bool LinearPolToVec::valueImpl(const Polynomial& x, Eigen::Ref<Eigen::VectorXd>& y) const
{
	if (!isEvaluable() || !hasShape(x, n, nglp, dim) || y.size() != m_matrix.rows())
		return false;
	// Refit runs before the product so that M matches this input's lengths; the refitted M then
	// stays in place for copyCoefficients in the Jacobian path.
	refit(x.intervalPartition(), m_matrix);
	y.noalias() = m_matrix * x.constValues;
	return true;
}

bool LinearPolToVec::valueAndDifferentialSparseImpl(
	const Polynomial& x, Eigen::Ref<Eigen::VectorXd>& y, SparseJacobianRef& J) const
{
	// The qualified call keeps the base check-and-multiply even where a subclass overrides
	// valueImpl; J then receives M as that call refitted it.
	return LinearPolToVec::valueImpl(x, y) && copyCoefficients(m_matrix, J);
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators
