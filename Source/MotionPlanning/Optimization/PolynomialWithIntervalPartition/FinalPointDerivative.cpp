/*
 * Computes the order-th derivative at the last point of a Polynomial as a dim-vector, with its
 * sparse Jacobian. The operator matrix is first built on a partition of 0 to nIntervals into
 * nIntervals pieces; this fixes its pattern and the Jacobian's nonzero count. valueImpl then
 * refills it from each input's lengths. Only the last sub-interval's length enters, so each
 * Jacobian row holds length column nIntervals - 1 followed by the matrix row's entries.
 */
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/FinalPointDerivative.h"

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

FinalPointDerivative::FinalPointDerivative(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order)
	: FunctionPolToVec(nIntervals, nglp, dim, static_cast<int>(dim))
	, order(order)
	, matrix(Matrices::getFinalPointDerivativeMatrix(unitPartition(nIntervals), nglp, dim, order))
	, patternNonZeros(0)
{
	// This runs in the body because the pattern needs matrix and nIntervals already set; every
	// Jacobian passed in is checked against this count.
	patternNonZeros = differentialSparsityStructure().nonZeros();
}

FinalPointDerivative::~FinalPointDerivative() = default;

SparseMatrix FinalPointDerivative::differentialSparsityStructure() const
{
	return lengthAndShiftedPattern(matrix, nIntervals, [&](Eigen::Index) { return std::vector<int>{static_cast<int>(nIntervals - 1)}; });
}

bool FinalPointDerivative::valueImpl(const Polynomial& x, Eigen::Ref<Eigen::VectorXd>& y) const
{
	if (!fits(x, y))
	{
		return false;
	}
	Matrices::fillFinalPointDerivativeMatrix(x.intervalPartition(), nglp, dim, order, Matrices::SparseMatrixRef(matrix));
	y.noalias() = matrix * x.constValues;
	return true;
}

bool FinalPointDerivative::valueAndDifferentialSparseImpl(const Polynomial& x, Eigen::Ref<Eigen::VectorXd>& y, SparseJacobianRef& J) const
{
	if (!valueImpl(x, y) || !hasJacobianShape(J, codomainDimension(), domainDimension(), patternNonZeros))
	{
		return false;
	}
	for (Eigen::Index row = 0; row < matrix.rows(); ++row)
	{
		// lengthDerivative and writeRow read the matrix that valueImpl just refilled, so this loop
		// must follow that call.
		if (!writeRow(J, row, {lengthDerivative(matrix, row, x, order, nIntervals - 1)}, matrix, row))
		{
			return false;
		}
	}
	return true;
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition
