/*
 * Measures the jumps of the value and of the derivatives up to order at each interior junction of
 * a polynomial. The measure is a sparse matrix built on the unit partition and refilled for each
 * input's partition before y = M x. The Jacobian pattern comes from lengthAndShiftedPattern, given
 * M and a per-row list of length columns. Each derivative row gets two length entries, for the
 * sub-intervals on either side of its junction.
 */
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/ContinuityError.h"

#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/LengthJacobian.h"
#include "Source/MotionPlanning/PolynomialOperators.h"

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition {
namespace {

namespace Matrices = ::Kestrova::Robotics::MotionPlanning::PolynomialOperators;

}  // namespace

ContinuityError::ContinuityError(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order)
	: FunctionPolToVec(nIntervals, nglp, dim, static_cast<int>(nIntervals < 2 ? 0 : dim * (nIntervals - 1) * (order + 1)))
	, order(order)
	, matrix(nIntervals < 2 ? SparseMatrix(0, static_cast<Eigen::Index>(nIntervals * nglp * dim))
							: Matrices::getContinuityErrorMatrix(unitPartition(nIntervals), nglp, dim, order))
	, patternNonZeros(0)
{
	// Counted once so that each Jacobian evaluation can check J against the expected entry count.
	patternNonZeros = differentialSparsityStructure().nonZeros();
}

ContinuityError::~ContinuityError() = default;

SparseMatrix ContinuityError::differentialSparsityStructure() const
{
	return lengthAndShiftedPattern(matrix, nIntervals, [&](Eigen::Index row) {
		// Value jumps (level 0) do not depend on the lengths.
		const Eigen::Index rowsPerLevel = static_cast<Eigen::Index>(dim * (nIntervals - 1));
		if (row < rowsPerLevel)
		{
			return std::vector<int>();
		}
		// For example, with dim 2 and 4 intervals, row 9 is level 1 and junction (9 % 6)/2 = 1, so
		// it depends on lengths 1 and 2.
		const auto junction = static_cast<int>((row % rowsPerLevel) / static_cast<Eigen::Index>(dim));
		return std::vector<int>{junction, junction + 1};
	});
}

bool ContinuityError::valueImpl(const Polynomial& x, Eigen::Ref<Eigen::VectorXd>& y) const
{
	if (!fits(x, y))
	{
		return false;
	}
	// Skipped when there are no rows, since there is nothing to refill.
	if (matrix.rows() > 0)
	{
		Matrices::fillContinuityErrorMatrix(x.intervalPartition(), nglp, dim, order, Matrices::SparseMatrixRef(matrix));
	}
	y.noalias() = matrix * x.constValues;
	return true;
}

bool ContinuityError::valueAndDifferentialSparseImpl(
	const Polynomial& x, Eigen::Ref<Eigen::VectorXd>& y, SparseJacobianRef& J) const
{
	if (!valueImpl(x, y) || !hasJacobianShape(J, codomainDimension(), domainDimension(), patternNonZeros))
	{
		return false;
	}
	// Rows are walked in order so that writeRow fills J row by row; level-0 rows get no length
	// entries.
	for (Eigen::Index row = 0; row < matrix.rows(); ++row)
	{
		const Eigen::Index rowsPerLevel = static_cast<Eigen::Index>(dim * (nIntervals - 1));
		std::vector<double> lengthEntries;
		if (row >= rowsPerLevel)
		{
			const auto level = static_cast<std::uint64_t>(row / rowsPerLevel);
			const auto junction = static_cast<std::uint64_t>((row % rowsPerLevel) / static_cast<Eigen::Index>(dim));
			// Two entries in column order junction, junction + 1, matching the list that
			// differentialSparsityStructure gives for this row.
			lengthEntries = {
				lengthDerivative(matrix, row, x, level, junction), lengthDerivative(matrix, row, x, level, junction + 1)};
		}
		if (!writeRow(J, row, lengthEntries, matrix, row))
		{
			return false;
		}
	}
	return true;
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition
