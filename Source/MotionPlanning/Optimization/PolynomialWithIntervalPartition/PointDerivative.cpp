/*
 * Evaluates an order-th derivative at one end of a Polynomial through an operator matrix, and
 * gives its sparse Jacobian in the length-then-values layout. The matrix is refilled for each
 * input's real partition. The constructor counts the pattern's entries once, from the matrix built
 * on a unit partition. valueImpl refills the shared mutable matrix, and the differential reuses
 * that refilled matrix, so it only works after valueImpl within the same call.
 */
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/PointDerivative.h"

#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/LengthJacobian.h"

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition {
namespace {

namespace Matrices = ::Kestrova::Robotics::MotionPlanning::PolynomialOperators;

}  // namespace

PointDerivative::PointDerivative(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order,
	std::uint64_t endInterval, SparseMatrix matrix, MatrixFill fill)
	: FunctionPolToVec(nIntervals, nglp, dim, static_cast<int>(dim))
	, order(order)
	, endInterval(endInterval)
	, fill(fill)
	, matrix(std::move(matrix))
	, patternNonZeros(0)
{
	// Counted once here so every differential call can check J against a fixed entry count.
	patternNonZeros = differentialSparsityStructure().nonZeros();
}

PointDerivative::~PointDerivative() = default;

SparseMatrix PointDerivative::differentialSparsityStructure() const
{
	// Every row gets the same single length column, the end's sub-interval, placed ahead of its
	// shifted matrix row.
	return lengthAndShiftedPattern(
		matrix, nIntervals, [&](Eigen::Index) { return std::vector<int>{static_cast<int>(endInterval)}; });
}

bool PointDerivative::valueImpl(const Polynomial& x, Eigen::Ref<Eigen::VectorXd>& y) const
{
	if (!fits(x, y))
	{
		return false;
	}
	// The refill writes the actual lengths into the coefficients, which scale with
	// length^(-order), before the product uses them.
	fill(x.intervalPartition(), nglp, dim, order, Matrices::SparseMatrixRef(matrix));
	y.noalias() = matrix * x.constValues;
	return true;
}

bool PointDerivative::valueAndDifferentialSparseImpl(
	const Polynomial& x, Eigen::Ref<Eigen::VectorXd>& y, SparseJacobianRef& J) const
{
	if (!valueImpl(x, y) || !hasJacobianShape(J, codomainDimension(), domainDimension(), patternNonZeros))
	{
		return false;
	}
	for (Eigen::Index row = 0; row < matrix.rows(); ++row)
	{
		// The single length entry is the derivative with respect to the end sub-interval's length.
		// writeRow fails if the refilled row no longer stores as many entries as the pattern.
		if (!writeRow(J, row, {lengthDerivative(matrix, row, x, order, endInterval)}, matrix, row))
		{
			return false;
		}
	}
	return true;
}

InitialPointDerivative::InitialPointDerivative(
	std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order)
	: PointDerivative(nIntervals, nglp, dim, order, 0,
		  Matrices::getInitialPointDerivativeMatrix(unitPartition(nIntervals), nglp, dim, order),
		  &Matrices::fillInitialPointDerivativeMatrix)
{}

// The last sub-interval is nIntervals - 1, e.g. column 3 for 4 sub-intervals. nIntervals of 0
// would make this subtraction wrap.
FinalPointDerivative::FinalPointDerivative(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order)
	: PointDerivative(nIntervals, nglp, dim, order, nIntervals - 1,
		  Matrices::getFinalPointDerivativeMatrix(unitPartition(nIntervals), nglp, dim, order),
		  &Matrices::fillFinalPointDerivativeMatrix)
{}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition
