/*
 * Assembles a square stack of equality constraints for an interpolating piecewise polynomial,
 * keeping every bound vector in member storage that its constraint refers to. The constructor
 * reserves that storage, then pushes waypoint rows, continuity rows and boundary derivatives until
 * the row count is reached. The waypoint constructor then writes the given points through views.
 * Each accessor wraps a stored bound as an Eigen map, so a write changes the constraint at once,
 * and returns empty for an index that has no bound.
 */
#include "Source/MotionPlanning/Optimization/InterpolationConstraints.h"

#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartitionConstraints.h"

#include <stdexcept>
#include <string>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartitionConstraints {
namespace {

/// Both constructor arguments derived from the waypoints check them, since
/// their evaluation order is unspecified.
void checkWaypoints(const std::vector<Eigen::VectorXd>& waypoints)
{
	// Two waypoints are the fewest that bound one sub-interval, and every waypoint must have
	// waypoint 0's length.
	if (waypoints.size() < 2)
	{
		throw std::invalid_argument(
			"Interpolation needs at least two waypoints, " + std::to_string(waypoints.size()) + " were given");
	}
	for (std::size_t i = 1; i < waypoints.size(); ++i)
	{
		if (waypoints[i].size() != waypoints.front().size())
		{
			throw std::invalid_argument("Waypoint " + std::to_string(i) + " has " + std::to_string(waypoints[i].size()) +
				" coordinates, waypoint 0 has " + std::to_string(waypoints.front().size()));
		}
	}
}

std::uint64_t checkedIntervalCount(const std::vector<Eigen::VectorXd>& waypoints)
{
	checkWaypoints(waypoints);
	return waypoints.size() - 1;
}

std::uint64_t checkedDimension(const std::vector<Eigen::VectorXd>& waypoints)
{
	checkWaypoints(waypoints);
	return static_cast<std::uint64_t>(waypoints.front().size());
}

}  // namespace

InterpolationConstraints::InterpolationConstraints(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim)
	: nIntervals(nIntervals)
	, nglp(nglp)
	, dim(dim)
{
	// Rejected before any storage is reserved or any constraint is built.
	if (nIntervals == 0 || nglp < 2 || dim == 0)
	{
		throw std::invalid_argument("Cannot build interpolation constraints on " + std::to_string(nIntervals) +
			" sub-intervals of " + std::to_string(nglp) + " points in dimension " + std::to_string(dim) +
			": at least 1 sub-interval, 2 points and 1 coordinate are needed");
	}
	// Every constraint refers to its bound vector in these containers, so none of
	// them may reallocate once the first reference is taken.
	waypointRowIndices.reserve(nIntervals + 1);
	waypointConstraints.reserve(nIntervals + 1);
	waypointValues.reserve(nIntervals + 1);

	// Signed, so the count can fall below zero and stop the derivative loop. Example: 3
	// sub-intervals, 4 points and dim 2 need 24 rows; 4 waypoints of 2 rows leave 16, and
	// continuity of orders 0..2 at 2 inner points removes 12, which leaves 4 rows for the order-1
	// start and end derivatives.
	auto missingRows = static_cast<std::int64_t>(nglp * dim * nIntervals);
	std::uint64_t row = 0;
	for (std::uint64_t i = 0; i <= nIntervals; ++i)
	{
		// The bound is stored before its constraint is built, so the constraint gets a reference
		// into member storage.
		const std::vector<double>& bounds = waypointValues.emplace_back(dim, 0.0);
		const SimpleConstraints& constraint = waypointConstraints.emplace_back(waypointConstraint(nIntervals, nglp, i, bounds));
		push_back(constraint);
		waypointRowIndices.push_back(row);
		row += static_cast<std::uint64_t>(constraint.codomainDimension());
		missingRows -= constraint.codomainDimension();
	}
	// With one sub-interval there is no inner break point and so no continuity rows.
	if (nIntervals >= 2)
	{
		continuity.emplace(continuityConstraint(nIntervals, nglp, dim, nglp - 2));
		push_back(*continuity);
		missingRows -= continuity->codomainDimension();
	}

	// With dim rows per constraint, the remaining dim*(nglp - 2) rows take nglp - 2 derivative
	// constraints in all, which fits these reserves, so no emplace_back moves a bound that is
	// already referred to.
	initialDerivativeValues.reserve(nglp);
	initialDerivativeConstraints.reserve(nglp);
	finalDerivativeValues.reserve(nglp);
	finalDerivativeConstraints.reserve(nglp);
	// Alternates between start and end at the same order before raising the order. With nglp = 2
	// nothing remains and the loop does not run.
	for (std::uint64_t order = 1; missingRows > 0; ++order)
	{
		const std::vector<double>& initialBounds = initialDerivativeValues.emplace_back(dim, 0.0);
		push_back(initialDerivativeConstraints.emplace_back(initialDerivativeConstraint(nIntervals, nglp, order, initialBounds)));
		missingRows -= initialDerivativeConstraints.back().codomainDimension();
		// Stops as soon as the start side fills the count, so the end can get one order fewer than
		// the start.
		if (missingRows <= 0)
		{
			break;
		}
		const std::vector<double>& finalBounds = finalDerivativeValues.emplace_back(dim, 0.0);
		push_back(finalDerivativeConstraints.emplace_back(finalDerivativeConstraint(nIntervals, nglp, order, finalBounds)));
		missingRows -= finalDerivativeConstraints.back().codomainDimension();
	}
}

// The helpers validate the waypoints before the delegated constructor uses their count and length.
InterpolationConstraints::InterpolationConstraints(const std::vector<Eigen::VectorXd>& waypoints, std::uint64_t nglp)
	: InterpolationConstraints(checkedIntervalCount(waypoints), nglp, checkedDimension(waypoints))
{
	// Each assignment writes through a view into the bound vector that the waypoint constraint
	// refers to.
	for (std::size_t i = 0; i < waypoints.size(); ++i)
	{
		*waypoint(i) = waypoints[i];
	}
}

InterpolationConstraints::~InterpolationConstraints() = default;

std::optional<InterpolationConstraints::View> InterpolationConstraints::view(
	std::vector<std::vector<double>>& storage, std::uint64_t index)
{
	if (index >= storage.size())
	{
		return std::nullopt;
	}
	// The map points into the inner vector's buffer and stays valid only while that vector is
	// neither resized nor destroyed.
	return View(storage[index].data(), static_cast<Eigen::Index>(dim));
}

std::optional<InterpolationConstraints::ConstView> InterpolationConstraints::view(
	const std::vector<std::vector<double>>& storage, std::uint64_t index) const
{
	if (index >= storage.size())
	{
		return std::nullopt;
	}
	return ConstView(storage[index].data(), static_cast<Eigen::Index>(dim));
}

std::optional<InterpolationConstraints::View> InterpolationConstraints::waypoint(std::uint64_t i)
{
	return view(waypointValues, i);
}

std::optional<InterpolationConstraints::ConstView> InterpolationConstraints::waypoint(std::uint64_t i) const
{
	return view(waypointValues, i);
}

std::optional<InterpolationConstraints::View> InterpolationConstraints::initialDerivative(std::uint64_t order)
{
	// Order k > 0 is stored at index k - 1; an order beyond those the constructor added gives
	// empty.
	return order == 0 ? waypoint(0) : view(initialDerivativeValues, order - 1);
}

std::optional<InterpolationConstraints::ConstView> InterpolationConstraints::initialDerivative(std::uint64_t order) const
{
	return order == 0 ? waypoint(0) : view(initialDerivativeValues, order - 1);
}

std::optional<InterpolationConstraints::View> InterpolationConstraints::finalDerivative(std::uint64_t order)
{
	return order == 0 ? waypoint(nIntervals) : view(finalDerivativeValues, order - 1);
}

std::optional<InterpolationConstraints::ConstView> InterpolationConstraints::finalDerivative(std::uint64_t order) const
{
	return order == 0 ? waypoint(nIntervals) : view(finalDerivativeValues, order - 1);
}

std::optional<std::uint64_t> InterpolationConstraints::indexInConstraintsVectorOfWaypoint(std::uint64_t i) const
{
	if (i >= waypointRowIndices.size())
	{
		return std::nullopt;
	}
	return waypointRowIndices[i];
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartitionConstraints
