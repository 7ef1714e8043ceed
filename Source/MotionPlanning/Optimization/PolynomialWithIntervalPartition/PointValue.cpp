/*
 * Evaluates the value at a chosen collocation point as a fixed operator matrix times the values.
 * Its Jacobian has no length columns, since a point value does not change with the lengths. The
 * matrix is built once on a unit partition and never refilled, so evaluations write no shared
 * state. The three subclasses differ only in the matrix they pass in.
 */
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/PointValue.h"

#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/LengthJacobian.h"
#include "Source/MotionPlanning/PolynomialOperators.h"

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition {
namespace {

namespace Matrices = ::Kestrova::Robotics::MotionPlanning::PolynomialOperators;

}  // namespace

PointValue::PointValue(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim, SparseMatrix matrix)
	: FunctionPolToVec(nIntervals, nglp, dim, static_cast<int>(dim))
	, matrix(std::move(matrix))
	, patternNonZeros(0)
{
	// Counted once so each differential call can compare J's stored entries with the pattern.
	patternNonZeros = differentialSparsityStructure().nonZeros();
}

PointValue::~PointValue() = default;

SparseMatrix PointValue::differentialSparsityStructure() const
{
	// An empty length list leaves each Jacobian row as the matrix row shifted by nIntervals
	// columns.
	return lengthAndShiftedPattern(matrix, nIntervals, [](Eigen::Index) { return std::vector<int>(); });
}

bool PointValue::valueImpl(const Polynomial& x, Eigen::Ref<Eigen::VectorXd>& y) const
{
	if (!fits(x, y))
	{
		return false;
	}
	y.noalias() = matrix * x.constValues;
	return true;
}

bool PointValue::valueAndDifferentialSparseImpl(const Polynomial& x, Eigen::Ref<Eigen::VectorXd>& y, SparseJacobianRef& J) const
{
	if (!valueImpl(x, y) || !hasJacobianShape(J, codomainDimension(), domainDimension(), patternNonZeros))
	{
		return false;
	}
	for (Eigen::Index row = 0; row < matrix.rows(); ++row)
	{
		// Since the matrix never changes, each Jacobian row is just its coefficients, with no
		// length entries.
		if (!writeRow(J, row, {}, matrix, row))
		{
			return false;
		}
	}
	return true;
}

InitialPoint::InitialPoint(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim)
	: PointValue(nIntervals, nglp, dim, Matrices::getInitialPointMatrix(unitPartition(nIntervals), nglp, dim))
{}

FinalPoint::FinalPoint(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim)
	: PointValue(nIntervals, nglp, dim, Matrices::getFinalPointMatrix(unitPartition(nIntervals), nglp, dim))
{}

// junction indexes the sub-interval whose last point is taken, so it must be below nIntervals.
LeftJunctionPoint::LeftJunctionPoint(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim, std::uint64_t junction)
	: PointValue(nIntervals, nglp, dim, Matrices::getLeftJunctionPointMatrix(unitPartition(nIntervals), nglp, dim, junction))
{}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition
