/*
 * Holds the working state behind both B-spline operators and solves the interpolation as a sparse
 * linear system. Construction takes the constraints' sparsity structure, sizes the variables as
 * lengths followed by values, and loads the right-hand side from the constraints' upper bounds.
 * solve writes the lengths, evaluates the constraints to refresh the Jacobian, factorises its
 * value columns with SparseLU and solves. writeLengthColumns and solveWithFactorisation reuse that
 * factorisation, so they mean something only after a successful solve on the same partition.
 */
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/BSplineInterpolationImpl.h"

#include "Host/Core/Log.h"
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/LengthJacobian.h"

#include <sstream>
#include <string>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition {
namespace {

void logInfo(const std::string& message)
{
	if (Log::isAccepted(Log::Info, ""))
	{
		Log::log(Log::Info, "", message);
	}
}

std::string lengthsText(const IntervalPartitionXd& partition)
{
	std::ostringstream text;
	text << partition.constSubIntervalLengths.transpose();
	return text.str();
}

}  // namespace

BSplineInterpolation::Impl::Impl(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim)
	: constraints(nIntervals, nglp, dim)
{
	initialise();
}

BSplineInterpolation::Impl::Impl(const std::vector<Eigen::VectorXd>& waypoints, std::uint64_t nglp)
	: constraints(waypoints, nglp)
{
	initialise();
}

void BSplineInterpolation::Impl::initialise()
{
	jacobian = constraints.differentialSparsityStructure();
	// The value block is the columns after the nIntervals length columns; copying it here sizes
	// valueJacobian before any solve.
	valueJacobian = jacobian.rightCols(static_cast<Eigen::Index>(valueCount()));
	// The variables are [lengths, values], all zero until solve writes the lengths.
	variables = Eigen::VectorXd::Zero(constraints.domainDimension());
	constraintValues = Eigen::VectorXd::Zero(constraints.codomainDimension());
	refreshRightHandSide();
}

std::uint64_t BSplineInterpolation::Impl::valueCount() const
{
	return constraints.numberOfIntervals() * constraints.numberOfGLPoints() * constraints.dimension();
}

void BSplineInterpolation::Impl::refreshRightHandSide()
{
	rightHandSide.resize(constraints.codomainDimension());
	// The upper bounds serve as b in A*v = b. Whoever changes a waypoint must call this again, as
	// the variable-waypoint operator does.
	constraints.upperBoundsValue(rightHandSide);
}

bool BSplineInterpolation::Impl::evaluateConstraints()
{
	// These Refs let the constraints write values and Jacobian coefficients in place, into the
	// pattern taken from differentialSparsityStructure.
	const Eigen::Ref<const Eigen::VectorXd> x(variables);
	Eigen::Ref<Eigen::VectorXd> y(constraintValues);
	SparseJacobianRef J(jacobian);
	return constraints.valueAndDifferential(x, y, J);
}

bool BSplineInterpolation::Impl::solve(const IntervalPartitionXd& partition, Polynomial& y)
{
	const auto nIntervals = static_cast<Eigen::Index>(constraints.numberOfIntervals());
	const auto nValues = static_cast<Eigen::Index>(valueCount());
	if (static_cast<Eigen::Index>(partition.size()) != nIntervals || y.values.size() != nValues)
	{
		logError("Cannot interpolate on a partition of " + std::to_string(partition.size()) + " sub-intervals into " +
			std::to_string(y.values.size()) + " values: the interpolation has " + std::to_string(nIntervals) +
			" sub-intervals and " + std::to_string(nValues) + " values");
		return false;
	}
	// Only the length part is written. The value part keeps the previous solution, which does not
	// enter A, because the constraints are linear in the values.
	variables.head(nIntervals) = partition.constSubIntervalLengths;
	// A refused length would otherwise leave the previous system in place and
	// give a stale polynomial as if it were the interpolant.
	if (!evaluateConstraints())
	{
		logError("Cannot interpolate on the sub-interval lengths (" + lengthsText(partition) +
			"): every length must be a finite number above 0.001");
		return false;
	}
	// Copied again after each evaluation, because the coefficients depend on the lengths just
	// written.
	valueJacobian = jacobian.rightCols(nValues);
	// SparseLU needs analyzePattern before factorize; both run on every solve.
	solver.analyzePattern(valueJacobian);
	solver.factorize(valueJacobian);
	if (solver.info() != Eigen::Success)
	{
		logError("Failed to compute the factorization " + solver.lastErrorMessage());
		logInfo("number of intervals " + std::to_string(constraints.numberOfIntervals()));
		logInfo("nglp " + std::to_string(constraints.numberOfGLPoints()));
		logInfo("dim " + std::to_string(constraints.dimension()));
		std::ostringstream matrix;
		// A dense copy of A, for the log only.
		matrix << Eigen::MatrixXd(valueJacobian);
		logInfo(matrix.str());
		return false;
	}
	// y is written only here, after every check, so each failure above leaves y unchanged.
	y.values = solver.solve(rightHandSide);
	y.intervalPartition() = partition;
	// The solution is stored as the value part so that writeLengthColumns evaluates dc/dl at (l,
	// v).
	variables.tail(nValues) = y.constValues;
	return true;
}

bool BSplineInterpolation::Impl::writeLengthColumns(DenseJacobianRef& J)
{
	// The length columns of dc/dl depend on the values: evaluate again at the solution.
	if (!evaluateConstraints())
	{
		logError("Cannot differentiate the interpolation at the solved values");
		return false;
	}
	const auto nIntervals = static_cast<Eigen::Index>(constraints.numberOfIntervals());
	const auto nValues = static_cast<Eigen::Index>(valueCount());
	// A dense copy of dc/dl, one column per length, used as the right-hand side for the factorised
	// solve.
	const Eigen::MatrixXd lengthColumns = Eigen::MatrixXd(jacobian.leftCols(nIntervals));
	// The lengths pass through as outputs, so their rows form the identity.
	J.topLeftCorner(nIntervals, nIntervals).setIdentity();
	// The rows below take -A^-1*dc/dl from the kept factorisation; for example, 2 intervals with
	// 16 values fill a 16 x 2 block under the 2 x 2 identity.
	J.block(nIntervals, 0, nValues, nIntervals) = -solveWithFactorisation(lengthColumns);
	return true;
}

Eigen::MatrixXd BSplineInterpolation::Impl::solveWithFactorisation(const Eigen::MatrixXd& rightHandSide) const
{
	// Solving does not change the factorisation, so repeated right-hand sides reuse it.
	return solver.solve(rightHandSide);
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition
