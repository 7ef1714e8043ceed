/*
 * Builds SimpleConstraints for piecewise-polynomial trajectories whose coefficients form one flat
 * vector. Each builder first checks the partition, nglp and dim. It then composes
 * VectorToPolynomial with one operator (a point, a derivative or a continuity error), sometimes
 * followed by PolynomialToVector. Finally it sets the row bounds: equal lower and upper values for
 * equalities, a symmetric box for derivative limits, and zeros otherwise. Bad input is logged and
 * yields a constraint with an empty composition and no rows, so the failure surfaces when it is
 * evaluated.
 */
#include "Source/MotionPlanning/Optimization/PolynomialConstraints.h"

#include "Host/Core/Log.h"
#include "Source/MotionPlanning/Optimization/AbstractFunctionComposition.h"
#include "Source/MotionPlanning/Optimization/PolynomialOperators/ContinuityError.h"
#include "Source/MotionPlanning/Optimization/PolynomialOperators/Derivative.h"
#include "Source/MotionPlanning/Optimization/PolynomialOperators/FinalPoint.h"
#include "Source/MotionPlanning/Optimization/PolynomialOperators/FinalPointDerivative.h"
#include "Source/MotionPlanning/Optimization/PolynomialOperators/InitialPoint.h"
#include "Source/MotionPlanning/Optimization/PolynomialOperators/InitialPointDerivative.h"
#include "Source/MotionPlanning/Optimization/PolynomialOperators/LeftJunctionPoint.h"
#include "Source/MotionPlanning/Optimization/PolynomialOperators/PolynomialToVector.h"
#include "Source/MotionPlanning/Optimization/PolynomialOperators/VectorToPolynomial.h"

#include <memory>
#include <string>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialConstraints {
namespace {

using Composition = AbstractFunctionComposition<Eigen::VectorXd, Eigen::VectorXd>;
namespace Operators = Optimization::PolynomialOperators;

/// Whether a constraint can be built; logs the reason otherwise.
bool canBuild(const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim, const char* builder)
{
	// The checks run in a fixed order and only the first failing one is reported: an empty
	// partition with nglp 0 is logged as having no sub-intervals.
	std::string reason;
	if (partition.size() == 0)
	{
		reason = "the partition has no sub-intervals";
	}
	else if (nglp == 0)
	{
		reason = "nglp is 0";
	}
	else if (dim == 0)
	{
		reason = "the values have no coordinate";
	}
	else
	{
		return true;
	}
	// Checked first so the message string is only assembled when error logging is accepted.
	if (Log::isAccepted(Log::Error, ""))
	{
		Log::log(Log::Error, "", std::string("Cannot build the ") + builder + " constraint: " + reason);
	}
	return false;
}

/// A constraint without rows whose evaluations fail (its composition is empty).
SimpleConstraints unusableConstraint()
{
	return SimpleConstraints(std::make_unique<Composition>(), std::vector<double>(), std::vector<double>());
}

template <typename Operator>
std::unique_ptr<Composition> compose(const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim,
	std::unique_ptr<Operator> last, std::unique_ptr<Operators::PolynomialToVector> flatten = nullptr)
{
	auto composition = std::make_unique<Composition>();
	// The partition is copied explicitly, so the operator keeps its own partition and does not
	// depend on the caller's object staying alive.
	composition->push_back(std::make_unique<Operators::VectorToPolynomial>(IntervalPartitionXd(partition), nglp, dim));
	composition->push_back(std::move(last));
	// Only boxOnDerivative passes a flatten stage; the point, zero-end and continuity builders end
	// with their operator.
	if (flatten)
	{
		composition->push_back(std::move(flatten));
	}
	return composition;
}

std::vector<double> toVector(const Eigen::VectorXd& values)
{
	// Copies the coefficients so the Eigen overloads can hand an rvalue std::vector to
	// equalityOnPoint.
	return std::vector<double>(values.data(), values.data() + values.size());
}

/// The point operator a builder with bound values uses; null with a logged error when it cannot be built.
using PointOperatorFactory = std::unique_ptr<Operators::FunctionPolToVec> (*)(
	std::uint64_t n, std::uint64_t nglp, std::uint64_t dim, std::uint64_t argument);

// Bounds is deduced as an lvalue reference for the std::vector overloads and as a plain vector for
// the Eigen ones, which pass toVector's temporary. That choice decides whether the values are
// copied twice or moved once.
template <typename Bounds>
SimpleConstraints equalityOnPoint(const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t argument,
	Bounds&& values, std::uint64_t dim, PointOperatorFactory factory, const char* builder)
{
	if (!canBuild(partition, nglp, dim, builder))
	{
		return unusableConstraint();
	}
	// n is the number of sub-intervals. What argument means depends on the factory: initialPoint
	// and finalPoint ignore it, the derivative factories read it as the order, and waypoint reads
	// it as a break-point index.
	std::unique_ptr<Operators::FunctionPolToVec> pointOperator = factory(partition.size(), nglp, dim, argument);
	// Only waypoint returns null, for an index past the last break point; it has already logged
	// why.
	if (!pointOperator)
	{
		return unusableConstraint();
	}
	auto composition = compose(partition, nglp, dim, std::move(pointOperator));
	// With a const reference both bounds must be copies of the caller's values.
	if constexpr (std::is_lvalue_reference_v<Bounds>)
	{
		return SimpleConstraints(std::move(composition), values, values);
	}
	else
	{
		// upper is copied before values is moved into the lower bound, since both bounds need the
		// same entries.
		std::vector<double> upper = values;
		return SimpleConstraints(std::move(composition), std::move(values), std::move(upper));
	}
}

std::unique_ptr<Operators::FunctionPolToVec> initialPoint(std::uint64_t n, std::uint64_t nglp, std::uint64_t dim, std::uint64_t)
{
	return std::make_unique<Operators::InitialPoint>(n, nglp, dim);
}

std::unique_ptr<Operators::FunctionPolToVec> finalPoint(std::uint64_t n, std::uint64_t nglp, std::uint64_t dim, std::uint64_t)
{
	return std::make_unique<Operators::FinalPoint>(n, nglp, dim);
}

std::unique_ptr<Operators::FunctionPolToVec> initialDerivative(
	std::uint64_t n, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order)
{
	return std::make_unique<Operators::InitialPointDerivative>(n, nglp, dim, order);
}

std::unique_ptr<Operators::FunctionPolToVec> finalDerivative(
	std::uint64_t n, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order)
{
	return std::make_unique<Operators::FinalPointDerivative>(n, nglp, dim, order);
}

std::unique_ptr<Operators::FunctionPolToVec> waypoint(std::uint64_t n, std::uint64_t nglp, std::uint64_t dim, std::uint64_t index)
{
	// Break points run from 0 to n. The two ends map to the initial and final point operators;
	// with n = 4, index 4 gives FinalPoint.
	if (index == 0)
	{
		return std::make_unique<Operators::InitialPoint>(n, nglp, dim);
	}
	if (index == n)
	{
		return std::make_unique<Operators::FinalPoint>(n, nglp, dim);
	}
	if (index > n)
	{
		if (Log::isAccepted(Log::Error, ""))
		{
			Log::log(Log::Error, "",
				"Cannot build the waypoint constraint: break point " + std::to_string(index) + " of a partition of " +
					std::to_string(n) + " sub-intervals");
		}
		return nullptr;
	}
	// Interior break points 1..n-1 become LeftJunctionPoint with index - 1: with n = 4, index 2
	// builds LeftJunctionPoint(4, nglp, dim, 1).
	return std::make_unique<Operators::LeftJunctionPoint>(n, nglp, dim, index - 1);
}

SimpleConstraints boxOnDerivative(const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim,
	std::uint64_t order, double limit, const char* builder)
{
	if (!canBuild(partition, nglp, dim, builder))
	{
		return unusableConstraint();
	}
	const std::uint64_t n = partition.size();
	auto composition = compose(partition, nglp, dim, std::make_unique<Operators::Derivative>(n, nglp, dim, order),
		std::make_unique<Operators::PolynomialToVector>(n, nglp, dim));
	// The row count comes from the finished composition, so every row it produces, whatever their
	// number, gets the same box [-limit, limit].
	const auto rows = static_cast<std::size_t>(composition->codomainDimension());
	return SimpleConstraints(std::move(composition), std::vector<double>(rows, -limit), std::vector<double>(rows, limit));
}

template <typename Operator>
SimpleConstraints zeroAtEnd(
	const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order, const char* builder)
{
	if (!canBuild(partition, nglp, dim, builder))
	{
		return unusableConstraint();
	}
	auto composition = compose(partition, nglp, dim, std::make_unique<Operator>(partition.size(), nglp, dim, order));
	// The bounds are sized dim, one zero per coordinate of the value at the chosen end.
	return SimpleConstraints(std::move(composition), std::vector<double>(dim, 0.0), std::vector<double>(dim, 0.0));
}

}  // namespace

SimpleConstraints initialPositionConstraint(
	const IntervalPartitionXd& partition, std::uint64_t nglp, const std::vector<double>& values)
{
	// dim is values.size(), so an empty vector fails canBuild. The argument 0 is ignored by
	// initialPoint.
	return equalityOnPoint(partition, nglp, 0, values, values.size(), initialPoint, "initial position");
}

SimpleConstraints initialPositionConstraint(const IntervalPartitionXd& partition, std::uint64_t nglp, Eigen::VectorXd values)
{
	// toVector yields a temporary, so the non-reference branch of equalityOnPoint moves it into
	// the lower bound.
	return equalityOnPoint(partition, nglp, 0, toVector(values), values.size(), initialPoint, "initial position");
}

SimpleConstraints finalPositionConstraint(
	const IntervalPartitionXd& partition, std::uint64_t nglp, const std::vector<double>& values)
{
	return equalityOnPoint(partition, nglp, 0, values, values.size(), finalPoint, "final position");
}

SimpleConstraints finalPositionConstraint(const IntervalPartitionXd& partition, std::uint64_t nglp, Eigen::VectorXd values)
{
	return equalityOnPoint(partition, nglp, 0, toVector(values), values.size(), finalPoint, "final position");
}

SimpleConstraints initialDerivativeConstraint(
	const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t order, const std::vector<double>& values)
{
	// order reaches InitialPointDerivative as the factory's fourth argument.
	return equalityOnPoint(partition, nglp, order, values, values.size(), initialDerivative, "initial derivative");
}

SimpleConstraints initialDerivativeConstraint(
	const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t order, Eigen::VectorXd values)
{
	return equalityOnPoint(partition, nglp, order, toVector(values), values.size(), initialDerivative, "initial derivative");
}

SimpleConstraints finalDerivativeConstraint(
	const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t order, const std::vector<double>& values)
{
	return equalityOnPoint(partition, nglp, order, values, values.size(), finalDerivative, "final derivative");
}

SimpleConstraints finalDerivativeConstraint(
	const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t order, Eigen::VectorXd values)
{
	return equalityOnPoint(partition, nglp, order, toVector(values), values.size(), finalDerivative, "final derivative");
}

SimpleConstraints waypointConstraint(
	const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t index, const std::vector<double>& values)
{
	// index selects the break point in waypoint; an index above partition.size() gives the
	// unusable constraint.
	return equalityOnPoint(partition, nglp, index, values, values.size(), waypoint, "waypoint");
}

SimpleConstraints waypointConstraint(
	const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t index, Eigen::VectorXd values)
{
	return equalityOnPoint(partition, nglp, index, toVector(values), values.size(), waypoint, "waypoint");
}

SimpleConstraints maximumVelocityConstraint(
	const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim, double limit)
{
	// Order 1, the first derivative; maximumAccelerationConstraint below uses order 2.
	return boxOnDerivative(partition, nglp, dim, 1, limit, "maximum velocity");
}

SimpleConstraints maximumAccelerationConstraint(
	const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim, double limit)
{
	return boxOnDerivative(partition, nglp, dim, 2, limit, "maximum acceleration");
}

SimpleConstraints continuityConstraint(
	const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order)
{
	if (!canBuild(partition, nglp, dim, "continuity"))
	{
		return unusableConstraint();
	}
	// No flatten stage is added here. The rows are whatever ContinuityError yields, and each must
	// equal 0.
	auto composition =
		compose(partition, nglp, dim, std::make_unique<Operators::ContinuityError>(partition.size(), nglp, dim, order));
	const auto rows = static_cast<std::size_t>(composition->codomainDimension());
	return SimpleConstraints(std::move(composition), std::vector<double>(rows, 0.0), std::vector<double>(rows, 0.0));
}

SimpleConstraints initialZeroVelocityConstraint(const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim)
{
	// The velocity builders pass order 1 and the acceleration builders pass order 2, to
	// InitialPointDerivative or FinalPointDerivative.
	return zeroAtEnd<Operators::InitialPointDerivative>(partition, nglp, dim, 1, "initial zero velocity");
}

SimpleConstraints initialZeroAccelerationConstraint(const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim)
{
	return zeroAtEnd<Operators::InitialPointDerivative>(partition, nglp, dim, 2, "initial zero acceleration");
}

SimpleConstraints finalZeroVelocityConstraint(const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim)
{
	return zeroAtEnd<Operators::FinalPointDerivative>(partition, nglp, dim, 1, "final zero velocity");
}

SimpleConstraints finalZeroAccelerationConstraint(const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim)
{
	return zeroAtEnd<Operators::FinalPointDerivative>(partition, nglp, dim, 2, "final zero acceleration");
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialConstraints
