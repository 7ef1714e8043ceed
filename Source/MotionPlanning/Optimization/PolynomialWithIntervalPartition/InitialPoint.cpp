/*
 * Extracts the value at a Polynomial's first point as a dim-vector, with a sparse Jacobian. The
 * operator matrix is built once on a partition of 0 to nIntervals into nIntervals pieces and is
 * never refilled, so neither the value nor the Jacobian depends on the lengths. The Jacobian
 * pattern has no length columns. Each of its rows copies the matrix row unchanged, with the
 * columns shifted past the nIntervals length columns.
 */
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/InitialPoint.h"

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

InitialPoint::InitialPoint(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim)
	: FunctionPolToVec(nIntervals, nglp, dim, static_cast<int>(dim))
	, matrix(Matrices::getInitialPointMatrix(unitPartition(nIntervals), nglp, dim))
	, patternNonZeros(0)
{
	patternNonZeros = differentialSparsityStructure().nonZeros();
}

InitialPoint::~InitialPoint() = default;

SparseMatrix InitialPoint::differentialSparsityStructure() const
{
	return lengthAndShiftedPattern(matrix, nIntervals, [](Eigen::Index) { return std::vector<int>(); });
}

bool InitialPoint::valueImpl(const Polynomial& x, Eigen::Ref<Eigen::VectorXd>& y) const
{
	if (!fits(x, y))
	{
		return false;
	}
	// Only x's values are read, never its lengths.
	y.noalias() = matrix * x.constValues;
	return true;
}

bool InitialPoint::valueAndDifferentialSparseImpl(const Polynomial& x, Eigen::Ref<Eigen::VectorXd>& y, SparseJacobianRef& J) const
{
	if (!valueImpl(x, y) || !hasJacobianShape(J, codomainDimension(), domainDimension(), patternNonZeros))
	{
		return false;
	}
	for (Eigen::Index row = 0; row < matrix.rows(); ++row)
	{
		// With the empty list, each Jacobian row holds just the matrix row's entries; writeRow
		// fails if the row stores any other count.
		if (!writeRow(J, row, {}, matrix, row))
		{
			return false;
		}
	}
	return true;
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition
