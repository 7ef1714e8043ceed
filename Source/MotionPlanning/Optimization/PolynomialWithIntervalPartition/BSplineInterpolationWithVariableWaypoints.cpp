/*
 * Builds the variable-waypoint interpolation on an Impl whose bounds all start at zero. The
 * constructor validates the fixed waypoints, writes them into the constraints once, and records
 * the remaining indices in ascending order as free. Each evaluation writes the given free
 * waypoints into the constraints, refreshes the right-hand side, then runs Impl::solve. The
 * Jacobian adds the length columns and, for each free waypoint, dim columns found by solving A
 * against unit right-hand sides held in a scratch matrix that is all zero between uses.
 */
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/BSplineInterpolationWithVariableWaypoints.h"

#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/BSplineInterpolationImpl.h"
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/LengthJacobian.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition {
namespace {

using FixedWaypoints = BSplineInterpolationWithVariableWaypoints::FixedWaypoints;

/// The dimension of the waypoints, after checking that the fixed ones can be
/// placed: at least two waypoints, every fixed index in range and given once,
/// all fixed waypoints of one non-zero length.
std::uint64_t checkedDimension(std::uint64_t numberOfWaypoints, const FixedWaypoints& fixed)
{
	// numberOfWaypoints - 1 sizes everything, so this is checked first.
	if (numberOfWaypoints < 2)
	{
		throw std::invalid_argument("Interpolation needs at least two waypoints, not " + std::to_string(numberOfWaypoints));
	}
	// The dimension comes from the first fixed waypoint, so at least one fixed waypoint is
	// required and it must not be empty.
	if (fixed.empty() || fixed.front().second.size() == 0)
	{
		throw std::invalid_argument("Interpolation with free waypoints needs a fixed waypoint of at least one coordinate");
	}
	// One flag per waypoint catches repeats; for example, fixed indices {0, 3, 0} with 4 waypoints
	// throw at the second 0.
	std::vector<bool> seen(numberOfWaypoints, false);
	for (const auto& [index, waypoint] : fixed)
	{
		if (index >= numberOfWaypoints || seen[index])
		{
			throw std::invalid_argument("Fixed waypoint index " + std::to_string(index) +
				(index >= numberOfWaypoints ? " is beyond the " + std::to_string(numberOfWaypoints) + " waypoints"
											: " is given twice"));
		}
		if (waypoint.size() != fixed.front().second.size())
		{
			throw std::invalid_argument("Fixed waypoint " + std::to_string(index) + " has " + std::to_string(waypoint.size()) +
				" coordinates, the first fixed waypoint " + std::to_string(fixed.front().second.size()));
		}
		seen[index] = true;
	}
	return static_cast<std::uint64_t>(fixed.front().second.size());
}

}  // namespace

BSplineInterpolationWithVariableWaypoints::BSplineInterpolationWithVariableWaypoints(
	std::uint64_t numberOfWaypoints, const FixedWaypoints& fixedWaypoints, std::uint64_t nglp)
	: AbstractFunctionDenseDifferential<std::tuple<IntervalPartitionXd, std::vector<Eigen::VectorXd>>, Polynomial>(0, 0)
	, nIntervals(numberOfWaypoints - 1)
	, nFreeWaypoints(numberOfWaypoints - fixedWaypoints.size())
	, continuityOrder(nglp - 2)
	, nglp(nglp)
	, dim(checkedDimension(numberOfWaypoints, fixedWaypoints))
	, fixedWaypoints(fixedWaypoints)
	, waypointRightHandSide(
		  Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(nIntervals * nglp * dim), static_cast<Eigen::Index>(dim)))
	, impl(std::make_unique<BSplineInterpolation::Impl>(nIntervals, nglp, dim))
{
	// The domain holds the lengths, then dim per free waypoint; for example, 4 waypoints with 2
	// fixed and dim 3 give 3 + 6 = 9.
	domainDimensionRef() = static_cast<int>(nIntervals + dim * nFreeWaypoints);
	// For example, 3 intervals, nglp 4 and dim 3 give 3*(12+1) = 39 rows.
	codomainDimensionRef() = static_cast<int>(nIntervals * (nglp * dim + 1));
	// Walking j upwards keeps freeWaypointIndices ascending, which is the order in which
	// evaluations must give the free waypoints.
	for (std::uint64_t j = 0; j < numberOfWaypoints; ++j)
	{
		// this-> selects the member copy rather than the constructor parameter of the same name.
		const auto fixed = std::find_if(
			this->fixedWaypoints.begin(), this->fixedWaypoints.end(), [j](const auto& pair) { return pair.first == j; });
		if (fixed == this->fixedWaypoints.end())
		{
			freeWaypointIndices.push_back(j);
		}
		else
		{
			*impl->constraints.waypoint(j) = fixed->second;
		}
	}
	// The fixed waypoints reach b only after this refresh.
	impl->refreshRightHandSide();
}

BSplineInterpolationWithVariableWaypoints::~BSplineInterpolationWithVariableWaypoints() = default;

Any BSplineInterpolationWithVariableWaypoints::codomainBufferImpl() const
{
	return Any(Polynomial(nIntervals, nglp, dim));
}

bool BSplineInterpolationWithVariableWaypoints::setFreeWaypoints(
	const std::vector<Eigen::Ref<const Eigen::VectorXd>>& waypoints) const
{
	if (waypoints.size() != nFreeWaypoints)
	{
		logError("The number of variable waypoints is not correct");
		return false;
	}
	// Every length is checked before any waypoint is written, so one bad waypoint leaves the
	// constraints unchanged.
	for (std::size_t i = 0; i < waypoints.size(); ++i)
	{
		if (waypoints[i].size() != static_cast<Eigen::Index>(dim))
		{
			logError("Free waypoint " + std::to_string(i) + " has " + std::to_string(waypoints[i].size()) +
				" coordinates instead of " + std::to_string(dim));
			return false;
		}
	}
	for (std::size_t i = 0; i < waypoints.size(); ++i)
	{
		*impl->constraints.waypoint(freeWaypointIndices[i]) = waypoints[i];
	}
	impl->refreshRightHandSide();
	return true;
}

bool BSplineInterpolationWithVariableWaypoints::valueImpl(DomainArg x, Polynomial& y) const
{
	const auto& [partition, waypoints] = x;
	// The free waypoints stay in the constraints even if solve then fails.
	return setFreeWaypoints(waypoints) && impl->solve(partition.get(), y);
}

bool BSplineInterpolationWithVariableWaypoints::valueAndDifferentialDenseImpl(
	DomainArg x, Polynomial& y, DenseJacobianRef& J) const
{
	// Zeroed first, so the entries not written below, and all of J on failure, are zero.
	J.setZero();
	const auto& [partition, waypoints] = x;
	if (!setFreeWaypoints(waypoints) || !impl->solve(partition.get(), y) || !impl->writeLengthColumns(J))
	{
		return false;
	}
	const auto lengths = static_cast<Eigen::Index>(nIntervals);
	const auto d = static_cast<Eigen::Index>(dim);
	// The right-hand side holds each waypoint in its own rows, so its derivative
	// by a free waypoint is the identity in those rows: dv/dw = A^-1 * db/dw.
	for (std::size_t k = 0; k < freeWaypointIndices.size(); ++k)
	{
		// The row of b where this waypoint's bounds start.
		const auto row = static_cast<Eigen::Index>(*impl->constraints.indexInConstraintsVectorOfWaypoint(freeWaypointIndices[k]));
		// These dim rows become the identity, so column c is db/dw_c for this waypoint.
		waypointRightHandSide.middleRows(row, d).setIdentity();
		// The result goes to the value rows below the nIntervals length rows, in the k-th group of
		// dim columns after the length columns; for example, nIntervals 2, dim 3 and k 1 start at
		// column 5.
		J.block(lengths, lengths + static_cast<Eigen::Index>(k) * d, waypointRightHandSide.rows(), d) =
			impl->solveWithFactorisation(waypointRightHandSide);
		// Restores the all-zero scratch for the next waypoint and the next call.
		waypointRightHandSide.middleRows(row, d).setZero();
	}
	return true;
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition
