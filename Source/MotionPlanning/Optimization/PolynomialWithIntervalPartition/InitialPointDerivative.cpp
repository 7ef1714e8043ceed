/*
 * Computes the order-th derivative at a Polynomial's first point as a dim-vector, with its sparse
 * Jacobian. The operator matrix is built on a partition of 0 to nIntervals into nIntervals pieces,
 * which fixes its pattern and nonzero count. valueImpl then refills it from each input's lengths.
 * Only sub-interval 0's length enters, so each Jacobian row holds length column 0 followed by the
 * matrix row's entries.
 */
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/InitialPointDerivative.h"

#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/LengthJacobian.h"
#include "Source/MotionPlanning/PolynomialOperators.h"

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition {
namespace {

namespace Matrices = ::Kestrova::Robotics::MotionPlanning::PolynomialOperators;

IntervalPartitionXd unitPartition(std::uint64_t nIntervals)
{
	return IntervalPartitionXd(0.0, static_cast<double>(nIntervals), static_cast<int>(nIntervals));
}

}  // namespace

InitialPointDerivative::InitialPointDerivative(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order)
	: FunctionPolToVec(nIntervals, nglp, dim, static_cast<int>(dim))
	, order(order)
	, matrix(Matrices::getInitialPointDerivativeMatrix(unitPartition(nIntervals), nglp, dim, order))
	, patternNonZeros(0)
{
	// This needs matrix and nIntervals already set, hence the body rather than the initializer
	// list.
	patternNonZeros = differentialSparsityStructure().nonZeros();
}

InitialPointDerivative::~InitialPointDerivative() = default;

SparseMatrix InitialPointDerivative::differentialSparsityStructure() const
{
	return lengthAndShiftedPattern(matrix, nIntervals, [&](Eigen::Index) { return std::vector<int>{static_cast<int>(0)}; });
}

bool InitialPointDerivative::valueImpl(const Polynomial& x, Eigen::Ref<Eigen::VectorXd>& y) const
{
	if (!fits(x, y))
	{
		return false;
	}
	Matrices::fillInitialPointDerivativeMatrix(x.intervalPartition(), nglp, dim, order, Matrices::SparseMatrixRef(matrix));
	y.noalias() = matrix * x.constValues;
	return true;
}

bool InitialPointDerivative::valueAndDifferentialSparseImpl(const Polynomial& x, Eigen::Ref<Eigen::VectorXd>& y, SparseJacobianRef& J) const
{
	if (!valueImpl(x, y) || !hasJacobianShape(J, codomainDimension(), domainDimension(), patternNonZeros))
	{
		return false;
	}
	for (Eigen::Index row = 0; row < matrix.rows(); ++row)
	{
		// Runs after valueImpl so lengthDerivative and writeRow see the matrix for x's lengths;
		// with order 0 the length entry is written as an explicit 0.
		if (!writeRow(J, row, {lengthDerivative(matrix, row, x, order, 0)}, matrix, row))
		{
			return false;
		}
	}
	return true;
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition
