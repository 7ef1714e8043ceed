#include "Source/MotionPlanning/WaypointInterpolation.h"

#include "Host/Core/Log.h"
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartitionConstraints.h"
#include "Source/MotionPlanning/PolynomialOperators.h"

#include <Eigen/SparseCore>
#include <Eigen/SparseLU>

#include <string>
#include <utility>

namespace Kestrova::Robotics::MotionPlanning {

namespace {

using Index = Eigen::Index;
using Triplet = Eigen::Triplet<double, int>;

const char* const tooManyConstraints = "The number of waypoints is too large for the given polynomial degree";

void logError(const std::string& text)
{
	Log::log(Log::Error, "", text);
}

bool haveCommonDimension(const std::vector<Eigen::VectorXd>& waypoints)
{
	const Index d = waypoints.front().size();
	for (const Eigen::VectorXd& waypoint : waypoints)
	{
		if (waypoint.size() != d)
		{
			logError("All waypoints must have the same dimension. Waypoint at index  as " + std::to_string(waypoint.size()) +
				"is didfernt from front " + std::to_string(d));
			return false;
		}
	}
	return true;
}

bool boundaryValuesMatch(Index d, std::initializer_list<const BoundaryValue*> values)
{
	for (const BoundaryValue* value : values)
	{
		if (*value && (*value)->size() != d)
		{
			logError("All boundary condition must have the same dimension of the waypoints.");
			return false;
		}
	}
	return true;
}

/// The square system "rows times values = right-hand side", assembled row block
/// by row block in the order of the interpolation constraints: waypoints,
/// continuity, initial velocity, final velocity, initial acceleration, final
/// acceleration. Each block is the sparse operator matrix that the matching
/// constraint evaluates to.
///
/// No constraint couples two coordinates, and every coordinate has the same
/// coefficients, so the system of the d-dimensional values is d copies of one
/// scalar system. It is assembled and factorised once, for one coordinate, and
/// solved for the d coordinates as d right-hand sides: d times fewer unknowns to
/// factorise and to keep in memory than the interleaved system, with the same
/// solution.
class InterpolationSystem
{
public:
	InterpolationSystem(const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim)
		: partition(partition)
		, nglp(nglp)
		, dim(static_cast<Index>(dim))
		, budget(static_cast<long long>(partition.size() * nglp))
	{
		const auto unknowns = static_cast<std::size_t>(budget);
		rightHandSide.reserve(unknowns * dim);
		triplets.reserve(unknowns * nglp);
	}

	/// False, after the message, when the rows now outnumber the unknowns.
	bool addWaypoint(std::uint64_t l, const Eigen::VectorXd& waypoint)
	{
		const std::uint64_t n = partition.size();
		if (l == 0)
		{
			append(PolynomialOperators::getInitialPointMatrix(partition, nglp, 1), waypoint);
		}
		else if (l == n)
		{
			append(PolynomialOperators::getFinalPointMatrix(partition, nglp, 1), waypoint);
		}
		else
		{
			append(PolynomialOperators::getLeftJunctionPointMatrix(partition, nglp, 1, l - 1), waypoint);
		}
		return withinBudget();
	}

	void addContinuity(std::uint64_t order)
	{
		const PolynomialOperators::SparseMatrix rows = PolynomialOperators::getContinuityErrorMatrix(partition, nglp, 1, order);
		append(rows, Eigen::VectorXd::Zero(rows.rows() * dim));
	}

	/// A given value is always imposed, a zero one only while unknowns remain.
	bool addBoundary(bool atStart, std::uint64_t order, const BoundaryValue& value)
	{
		if (!value && budget <= 0)
		{
			return true;
		}
		const PolynomialOperators::SparseMatrix rows = atStart
			? PolynomialOperators::getInitialPointDerivativeMatrix(partition, nglp, 1, order)
			: PolynomialOperators::getFinalPointDerivativeMatrix(partition, nglp, 1, order);
		append(rows, value ? *value : Eigen::VectorXd::Zero(dim));
		return withinBudget();
	}

	bool isSquare() const { return budget == 0; }

	/// The values in the layout of Polynomial (coordinate fastest).
	std::optional<Eigen::VectorXd> solve() const
	{
		const auto size = static_cast<Index>(rightHandSide.size()) / dim;
		Eigen::SparseMatrix<double, Eigen::ColMajor, int> J(size, size);
		J.setFromTriplets(triplets.begin(), triplets.end());
		J.makeCompressed();
		Eigen::SparseLU<Eigen::SparseMatrix<double, Eigen::ColMajor, int>, Eigen::COLAMDOrdering<int>> lu;
		lu.analyzePattern(J);
		lu.factorize(J);
		if (lu.info() != Eigen::Success)
		{
			logError("Failed to compute the factorization " + lu.lastErrorMessage());
			return std::nullopt;
		}
		using RowMajorValues = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
		const Eigen::Map<const RowMajorValues> u(rightHandSide.data(), size, dim);
		const Eigen::MatrixXd x = lu.solve(Eigen::MatrixXd(u));
		if (lu.info() != Eigen::Success || !x.allFinite())
		{
			logError("Failed to solve the interpolation system: the constraints do not determine the polynomial");
			return std::nullopt;
		}
		const RowMajorValues interleaved = x;
		return Eigen::VectorXd(Eigen::Map<const Eigen::VectorXd>(interleaved.data(), interleaved.size()));
	}

private:
	/// Rows of the scalar system, and for each the values of the d coordinates (value k of row r at r*d + k).
	void append(const PolynomialOperators::SparseMatrix& rows, const Eigen::Ref<const Eigen::VectorXd>& values)
	{
		const auto offset = static_cast<int>(rightHandSide.size() / static_cast<std::size_t>(dim));
		for (Index r = 0; r < rows.outerSize(); ++r)
		{
			for (PolynomialOperators::SparseMatrix::InnerIterator it(rows, r); it; ++it)
			{
				triplets.emplace_back(offset + static_cast<int>(r), static_cast<int>(it.col()), it.value());
			}
		}
		rightHandSide.insert(rightHandSide.end(), values.data(), values.data() + values.size());
		budget -= static_cast<long long>(rows.rows());
	}

	bool withinBudget() const
	{
		if (budget < 0)
		{
			logError(tooManyConstraints);
			return false;
		}
		return true;
	}

	const IntervalPartitionXd& partition;
	const std::uint64_t nglp;
	const Index dim;
	/// Unknowns of the scalar system not yet matched by a row.
	long long budget;
	std::vector<Triplet> triplets;
	std::vector<double> rightHandSide;
};

/// Index of the first segment whose end points coincide, if any.
std::optional<std::size_t> degenerateSegment(const IntervalPartitionXd& partition)
{
	for (std::size_t i = 0; i < partition.size(); ++i)
	{
		if (!(partition.subIntervalLengths[static_cast<Index>(i)] > 0.0))
		{
			return i;
		}
	}
	return std::nullopt;
}

/// The waypoints' common dimension when an interpolation of them can be set up:
/// at least two waypoints of one dimension, boundary values of that dimension,
/// and at least two points per sub-interval (fewer cannot hold the waypoints,
/// and have no continuity order nglp - 2); empty, with the reason logged, otherwise.
std::optional<std::uint64_t> interpolationDimension(
	const std::vector<Eigen::VectorXd>& waypoints, std::uint64_t nglp, std::initializer_list<const BoundaryValue*> boundaryValues)
{
	if (waypoints.size() < 2)
	{
		logError("Interpolation needs at least two waypoints, got " + std::to_string(waypoints.size()));
		return std::nullopt;
	}
	if (!haveCommonDimension(waypoints))
	{
		return std::nullopt;
	}
	const auto dim = static_cast<std::uint64_t>(waypoints.front().size());
	if (!boundaryValuesMatch(static_cast<Index>(dim), boundaryValues))
	{
		return std::nullopt;
	}
	const std::uint64_t n = waypoints.size() - 1;
	if (n + 1 > n * nglp)
	{
		logError(tooManyConstraints);
		return std::nullopt;
	}
	return dim;
}

}  // namespace

IntervalPartitionXd optimalIntervalPartitionForL1VelocityNorm(std::vector<Eigen::VectorXd> waypoints)
{
	const Index n = waypoints.size() < 2 ? 0 : static_cast<Index>(waypoints.size()) - 1;
	// The balance equations L_i / D_i = L_(i+1) / D_(i+1) with the lengths adding up to
	// 2n have the closed-form solution below; solving them as a dense system would
	// cost n^3 time and n^2 memory for the same lengths.
	Eigen::VectorXd lengths(n);
	for (Index i = 0; i < n; ++i)
	{
		lengths[i] = (waypoints[static_cast<std::size_t>(i) + 1] - waypoints[static_cast<std::size_t>(i)]).norm();
	}
	const double total = lengths.sum();
	if (total > 0.0)
	{
		lengths *= 2.0 * static_cast<double>(n) / total;
	}
	else
	{
		lengths.setConstant(2.0);
	}
	IntervalPartitionXd partition(0.0, static_cast<double>(n), static_cast<int>(n));
	partition.subIntervalLengths = lengths;
	partition.interval() = Interval(0.0, lengths.sum());
	return partition;
}

std::optional<Polynomial> interpolate(std::vector<Eigen::VectorXd> waypoints, std::uint64_t nglp, std::uint64_t continuityOrder,
	BoundaryValue initialVelocity, BoundaryValue initialAcceleration, BoundaryValue finalVelocity,
	BoundaryValue finalAcceleration)
{
	const std::optional<std::uint64_t> checkedDim =
		interpolationDimension(waypoints, nglp, {&initialVelocity, &initialAcceleration, &finalVelocity, &finalAcceleration});
	if (!checkedDim)
	{
		return std::nullopt;
	}
	const std::uint64_t dim = *checkedDim;
	const std::uint64_t n = waypoints.size() - 1;

	Polynomial polynomial(n, nglp, dim);
	polynomial.intervalPartition() = optimalIntervalPartitionForL1VelocityNorm(waypoints);
	const IntervalPartitionXd& partition = polynomial.intervalPartition();
	if (const auto segment = degenerateSegment(partition))
	{
		logError("Waypoints " + std::to_string(*segment) + " and " + std::to_string(*segment + 1) +
			" coincide: consecutive waypoints must differ to be given time between them");
		return std::nullopt;
	}

	InterpolationSystem system(partition, nglp, dim);
	for (std::uint64_t l = 0; l <= n; ++l)
	{
		if (!system.addWaypoint(l, waypoints[l]))
		{
			return std::nullopt;
		}
	}
	if (waypoints.size() > 2)
	{
		system.addContinuity(continuityOrder);
	}
	const bool boundariesFit = system.addBoundary(true, 1, initialVelocity) && system.addBoundary(false, 1, finalVelocity) &&
		system.addBoundary(true, 2, initialAcceleration) && system.addBoundary(false, 2, finalAcceleration);
	if (!boundariesFit)
	{
		return std::nullopt;
	}
	if (!system.isSquare())
	{
		logError(tooManyConstraints);
		return std::nullopt;
	}
	const std::optional<Eigen::VectorXd> values = system.solve();
	if (!values)
	{
		return std::nullopt;
	}
	polynomial.values = *values;
	return polynomial;
}

std::optional<Optimization::ConstraintsStack> interpolationConstraints(std::vector<Eigen::VectorXd> waypoints, std::uint64_t nglp,
	BoundaryValue initialVelocity, BoundaryValue initialAcceleration, BoundaryValue finalVelocity,
	BoundaryValue finalAcceleration)
{
	namespace Builders = Optimization::PolynomialWithIntervalPartitionConstraints;
	const std::optional<std::uint64_t> checkedDim =
		interpolationDimension(waypoints, nglp, {&initialVelocity, &initialAcceleration, &finalVelocity, &finalAcceleration});
	if (!checkedDim)
	{
		return std::nullopt;
	}
	const std::uint64_t dim = *checkedDim;
	const std::uint64_t n = waypoints.size() - 1;

	long long budget = static_cast<long long>(nglp * dim * n);
	Optimization::ConstraintsStack stack = Optimization::ConstraintsStack::createEmpty();
	const auto push = [&](Optimization::SimpleConstraints constraint) {
		budget -= constraint.codomainDimension();
		stack.push_back(std::make_unique<Optimization::SimpleConstraints>(std::move(constraint)));
	};
	for (std::uint64_t l = 0; l <= n; ++l)
	{
		push(Builders::waypointConstraint(n, nglp, l, waypoints[l]));
		if (budget < 0)
		{
			logError(tooManyConstraints);
			return std::nullopt;
		}
	}
	if (waypoints.size() > 2)
	{
		push(Builders::continuityConstraint(n, nglp, dim, nglp - 2));
	}
	const auto pushBoundary = [&](bool atStart, std::uint64_t order, const BoundaryValue& value) {
		if (value)
		{
			push(atStart ? Builders::initialDerivativeConstraint(n, nglp, order, *value)
						 : Builders::finalDerivativeConstraint(n, nglp, order, *value));
		}
		else if (budget > 0)
		{
			if (order == 1)
			{
				push(atStart ? Builders::initialZeroVelocityConstraint(n, nglp, dim)
							 : Builders::finalZeroVelocityConstraint(n, nglp, dim));
			}
			else
			{
				push(atStart ? Builders::initialZeroAccelerationConstraint(n, nglp, dim)
							 : Builders::finalZeroAccelerationConstraint(n, nglp, dim));
			}
		}
		if (budget < 0)
		{
			logError("The number of constraints is too large for the given polynomial degree");
			return false;
		}
		return true;
	};
	if (!pushBoundary(true, 1, initialVelocity) || !pushBoundary(false, 1, finalVelocity) ||
		!pushBoundary(true, 2, initialAcceleration) || !pushBoundary(false, 2, finalAcceleration))
	{
		return std::nullopt;
	}
	if (budget != 0)
	{
		logError(tooManyConstraints);
		return std::nullopt;
	}
	return std::optional<Optimization::ConstraintsStack>(std::move(stack));
}

std::optional<Polynomial> brokenLines(std::vector<Eigen::VectorXd> waypoints)
{
	return interpolate(std::move(waypoints), 2, 0, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
}

std::optional<Polynomial> subOptimalC2BSpline(
	std::vector<Eigen::VectorXd> waypoints, BoundaryValue initialVelocity, BoundaryValue finalVelocity)
{
	return interpolate(
		std::move(waypoints), 4, 2, std::move(initialVelocity), std::nullopt, std::move(finalVelocity), std::nullopt);
}

std::optional<Polynomial> subOptimalC4BSpline(std::vector<Eigen::VectorXd> waypoints, BoundaryValue initialVelocity,
	BoundaryValue initialAcceleration, BoundaryValue finalVelocity, BoundaryValue finalAcceleration)
{
	return interpolate(std::move(waypoints), 6, 4, std::move(initialVelocity), std::move(initialAcceleration),
		std::move(finalVelocity), std::move(finalAcceleration));
}

}  // namespace Kestrova::Robotics::MotionPlanning
