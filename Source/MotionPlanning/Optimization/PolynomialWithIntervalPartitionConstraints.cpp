/*
 * Builds SimpleConstraints on the variable vector [lengths; values]. Each one pairs a composition
 * with lower and upper bounds. The composition first turns the vector into a Polynomial, then
 * applies a point, derivative, continuity or execution-time operator. Equalities use the same
 * values for both bounds, and boxes use ±limit on every row. Each builder validates the sizes
 * through canBuild first; on bad input it logs the reason and returns an unusable constraint
 * rather than throwing. The point builders share equalityOnPoint, which takes the dimension from
 * the bound values and the operator from a factory.
 */
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartitionConstraints.h"

#include "Host/Core/Log.h"
#include "Source/MotionPlanning/Optimization/AbstractFunctionComposition.h"
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/ContinuityError.h"
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/Derivative.h"
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/ExecutionTime.h"
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/PointDerivative.h"
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/PointValue.h"
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/PolynomialWithPartitionToVectorOfCoefficients.h"
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/VectorToPolynomial.h"

#include <memory>
#include <string>
#include <type_traits>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartitionConstraints {
namespace {

using Composition = AbstractFunctionComposition<Eigen::VectorXd, Eigen::VectorXd>;
namespace Operators = Optimization::PolynomialWithIntervalPartition;

// Logs under the empty category, and only when the host log accepts errors for it.
void logError(const std::string& message)
{
	if (Log::isAccepted(Log::Error, ""))
	{
		Log::log(Log::Error, "", message);
	}
}

/// Whether a constraint can be built; logs the reason otherwise.
bool canBuild(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim, const char* builder)
{
	// The checks run in order and only the first failing reason is logged. With nIntervals 0 and
	// nglp 1, only the missing sub-intervals are reported.
	std::string reason;
	if (nIntervals == 0)
	{
		reason = "the partition has no sub-intervals";
	}
	else if (nglp < 2)
	{
		reason = "a sub-interval needs at least 2 points, not " + std::to_string(nglp);
	}
	else if (dim == 0)
	{
		reason = "the values have no coordinate";
	}
	else
	{
		return true;
	}
	logError(std::string("Cannot build the ") + builder + " constraint: " + reason);
	return false;
}

/// A constraint without rows whose evaluations fail (its composition is empty).
SimpleConstraints unusableConstraint()
{
	return SimpleConstraints(std::make_unique<Composition>(), std::vector<double>(), std::vector<double>());
}

// Chains VectorToPolynomial, the stage, and an optional last stage. Result selects the
// composition's codomain type, which is double for the execution time.
template <typename Result = Composition>
std::unique_ptr<Result> compose(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim,
	std::unique_ptr<AbstractFunctionBase> stage, std::unique_ptr<AbstractFunctionBase> lastStage = nullptr)
{
	auto composition = std::make_unique<Result>();
	composition->push_back(std::make_unique<Operators::VectorToPolynomial>(nIntervals, nglp, dim));
	composition->push_back(std::move(stage));
	// A null lastStage leaves two stages only.
	if (lastStage)
	{
		composition->push_back(std::move(lastStage));
	}
	return composition;
}

std::vector<double> toVector(const Eigen::VectorXd& values)
{
	// Copies the Eigen values into the std::vector form the bounds take.
	return std::vector<double>(values.data(), values.data() + values.size());
}

/// The point operator of a builder with bound values; null with a logged error when it cannot be built.
using PointOperatorFactory = std::unique_ptr<Operators::FunctionPolToVec> (*)(
	std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim, std::uint64_t argument);

// Bounds is deduced from the value category, so one template serves both the const reference and
// the temporary from toVector.
template <typename Bounds>
SimpleConstraints equalityOnPoint(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t argument, Bounds&& values,
	std::uint64_t dim, PointOperatorFactory factory, const char* builder)
{
	if (!canBuild(nIntervals, nglp, dim, builder))
	{
		return unusableConstraint();
	}
	// The factory gets argument as the derivative order or the waypoint index; the position
	// factories ignore it.
	std::unique_ptr<Operators::FunctionPolToVec> pointOperator = factory(nIntervals, nglp, dim, argument);
	if (!pointOperator)
	{
		return unusableConstraint();
	}
	auto composition = compose(nIntervals, nglp, dim, std::move(pointOperator));
	// An lvalue is passed as both bounds. An rvalue is copied once for the upper bound, then moved
	// into the lower.
	if constexpr (std::is_lvalue_reference_v<Bounds>)
	{
		return SimpleConstraints(std::move(composition), values, values);
	}
	else
	{
		std::vector<double> upper = values;
		return SimpleConstraints(std::move(composition), std::move(values), std::move(upper));
	}
}

// The argument is unused, since the first point needs neither order nor index.
std::unique_ptr<Operators::FunctionPolToVec> initialPoint(
	std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim, std::uint64_t)
{
	return std::make_unique<Operators::InitialPoint>(nIntervals, nglp, dim);
}

std::unique_ptr<Operators::FunctionPolToVec> finalPoint(
	std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim, std::uint64_t)
{
	return std::make_unique<Operators::FinalPoint>(nIntervals, nglp, dim);
}

std::unique_ptr<Operators::FunctionPolToVec> initialDerivative(
	std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order)
{
	return std::make_unique<Operators::InitialPointDerivative>(nIntervals, nglp, dim, order);
}

std::unique_ptr<Operators::FunctionPolToVec> finalDerivative(
	std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order)
{
	return std::make_unique<Operators::FinalPointDerivative>(nIntervals, nglp, dim, order);
}

// Maps a break point index to an operator: 0 is the first point and nIntervals the last. Any index
// in between is the last point of sub-interval index - 1, e.g. index 2 of 4 sub-intervals gives
// junction 1.
std::unique_ptr<Operators::FunctionPolToVec> waypoint(
	std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim, std::uint64_t index)
{
	if (index == 0)
	{
		return std::make_unique<Operators::InitialPoint>(nIntervals, nglp, dim);
	}
	if (index == nIntervals)
	{
		return std::make_unique<Operators::FinalPoint>(nIntervals, nglp, dim);
	}
	// Reached only after the index == nIntervals case, so it catches every index beyond the last
	// break point.
	if (index > nIntervals)
	{
		logError("Cannot build the waypoint constraint: break point " + std::to_string(index) + " of a partition of " +
			std::to_string(nIntervals) + " sub-intervals");
		return nullptr;
	}
	return std::make_unique<Operators::LeftJunctionPoint>(nIntervals, nglp, dim, index - 1);
}

SimpleConstraints boxOnDerivative(
	std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order, double limit, const char* builder)
{
	if (!canBuild(nIntervals, nglp, dim, builder))
	{
		return unusableConstraint();
	}
	// Three stages: vector to Polynomial, the order-th derivative, then its values without
	// lengths, so each derivative coefficient becomes one bounded row.
	auto composition = compose(nIntervals, nglp, dim, std::make_unique<Operators::Derivative>(nIntervals, nglp, dim, order),
		std::make_unique<Operators::PolynomialWithPartitionToVectorOfCoefficients>(nIntervals, nglp, dim));
	// Rows come from the composition. 2 sub-intervals, 3 points and dim 2 give 12 rows, each
	// bounded by [-limit, limit].
	const auto rows = static_cast<std::size_t>(composition->codomainDimension());
	return SimpleConstraints(std::move(composition), std::vector<double>(rows, -limit), std::vector<double>(rows, limit));
}

template <typename Operator>
SimpleConstraints zeroAtEnd(
	std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order, const char* builder)
{
	if (!canBuild(nIntervals, nglp, dim, builder))
	{
		return unusableConstraint();
	}
	auto composition = compose(nIntervals, nglp, dim, std::make_unique<Operator>(nIntervals, nglp, dim, order));
	// One zero equality row per coordinate of the end derivative.
	return SimpleConstraints(std::move(composition), std::vector<double>(dim, 0.0), std::vector<double>(dim, 0.0));
}

}  // namespace

SimpleConstraints executionTimeConstraint(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim, double executionTime)
{
	if (!canBuild(nIntervals, nglp, dim, "execution time"))
	{
		return unusableConstraint();
	}
	// The execution-time stage yields a single double, so the composition's codomain is double and
	// one bound pair suffices.
	auto composition = compose<AbstractFunctionComposition<Eigen::VectorXd, double>>(
		nIntervals, nglp, dim, std::make_unique<Operators::ExecutionTime>(nIntervals, nglp, dim));
	// Lower and upper both equal executionTime, making this an equality.
	return SimpleConstraints(std::move(composition), std::vector<double>{executionTime}, std::vector<double>{executionTime});
}

SimpleConstraints initialPositionConstraint(std::uint64_t nIntervals, std::uint64_t nglp, const std::vector<double>& values)
{
	// The argument 0 is ignored by initialPoint. The dimension is the number of values, so empty
	// values give dim 0, which canBuild refuses.
	return equalityOnPoint(nIntervals, nglp, 0, values, values.size(), initialPoint, "initial position");
}

SimpleConstraints initialPositionConstraint(std::uint64_t nIntervals, std::uint64_t nglp, Eigen::VectorXd values)
{
	return equalityOnPoint(nIntervals, nglp, 0, toVector(values), values.size(), initialPoint, "initial position");
}

SimpleConstraints finalPositionConstraint(std::uint64_t nIntervals, std::uint64_t nglp, const std::vector<double>& values)
{
	// finalPoint ignores the argument, so 0 here does not select the first point.
	return equalityOnPoint(nIntervals, nglp, 0, values, values.size(), finalPoint, "final position");
}

SimpleConstraints finalPositionConstraint(std::uint64_t nIntervals, std::uint64_t nglp, Eigen::VectorXd values)
{
	return equalityOnPoint(nIntervals, nglp, 0, toVector(values), values.size(), finalPoint, "final position");
}

SimpleConstraints initialDerivativeConstraint(
	std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t order, const std::vector<double>& values)
{
	// order is passed as the factory argument and becomes the derivative's order.
	return equalityOnPoint(nIntervals, nglp, order, values, values.size(), initialDerivative, "initial derivative");
}

SimpleConstraints initialDerivativeConstraint(
	std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t order, Eigen::VectorXd values)
{
	return equalityOnPoint(nIntervals, nglp, order, toVector(values), values.size(), initialDerivative, "initial derivative");
}

SimpleConstraints finalDerivativeConstraint(
	std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t order, const std::vector<double>& values)
{
	return equalityOnPoint(nIntervals, nglp, order, values, values.size(), finalDerivative, "final derivative");
}

SimpleConstraints finalDerivativeConstraint(
	std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t order, Eigen::VectorXd values)
{
	return equalityOnPoint(nIntervals, nglp, order, toVector(values), values.size(), finalDerivative, "final derivative");
}

SimpleConstraints waypointConstraint(
	std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t index, const std::vector<double>& values)
{
	// index is the break point, from 0 to nIntervals inclusive; a larger index yields an unusable
	// constraint.
	return equalityOnPoint(nIntervals, nglp, index, values, values.size(), waypoint, "waypoint");
}

SimpleConstraints waypointConstraint(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t index, Eigen::VectorXd values)
{
	return equalityOnPoint(nIntervals, nglp, index, toVector(values), values.size(), waypoint, "waypoint");
}

SimpleConstraints maximumVelocityConstraint(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim, double limit)
{
	// Order 1 bounds every velocity coefficient.
	return boxOnDerivative(nIntervals, nglp, dim, 1, limit, "maximum velocity");
}

SimpleConstraints maximumAccelerationConstraint(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim, double limit)
{
	// Order 2 bounds every acceleration coefficient.
	return boxOnDerivative(nIntervals, nglp, dim, 2, limit, "maximum acceleration");
}

SimpleConstraints continuityConstraint(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order)
{
	if (!canBuild(nIntervals, nglp, dim, "continuity"))
	{
		return unusableConstraint();
	}
	// Every row of the continuity error must be zero; the row count is taken from the composition.
	auto composition = compose(nIntervals, nglp, dim, std::make_unique<Operators::ContinuityError>(nIntervals, nglp, dim, order));
	const auto rows = static_cast<std::size_t>(composition->codomainDimension());
	return SimpleConstraints(std::move(composition), std::vector<double>(rows, 0.0), std::vector<double>(rows, 0.0));
}

SimpleConstraints initialZeroVelocityConstraint(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim)
{
	// Order 1 at the first point, as dim zero rows.
	return zeroAtEnd<Operators::InitialPointDerivative>(nIntervals, nglp, dim, 1, "initial zero velocity");
}

SimpleConstraints initialZeroAccelerationConstraint(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim)
{
	return zeroAtEnd<Operators::InitialPointDerivative>(nIntervals, nglp, dim, 2, "initial zero acceleration");
}

SimpleConstraints finalZeroVelocityConstraint(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim)
{
	// Order 1 at the last point, as dim zero rows.
	return zeroAtEnd<Operators::FinalPointDerivative>(nIntervals, nglp, dim, 1, "final zero velocity");
}

SimpleConstraints finalZeroAccelerationConstraint(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim)
{
	return zeroAtEnd<Operators::FinalPointDerivative>(nIntervals, nglp, dim, 2, "final zero acceleration");
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartitionConstraints
