/*
 * Two adapters convert between the flat variable vector [lengths; free waypoints] and the
 * structured (partition, free waypoints) pair. Both take their size from the same count of
 * nIntervals + freeWaypoints·dim. The first unpacks the vector into a caller-provided pair after
 * checking every size, and its Jacobian is the identity. The second takes the partition back out
 * of such a pair, and its Jacobian selects only the length columns. Both constructors compute the
 * free count through freeWaypointCount, so an impossible fixed count throws before either object
 * exists.
 */
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/PartitionAndWaypointsConversions.h"

#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/LengthJacobian.h"

#include <stdexcept>
#include <string>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition {
namespace {

// Waypoints are the nIntervals + 1 break points, and the fixed ones are removed from that count.
// Example: 3 sub-intervals with 2 fixed waypoints leave 4 - 2 = 2 free. The check runs first
// because the unsigned subtraction would otherwise wrap to a huge count.
std::uint64_t freeWaypointCount(std::uint64_t nIntervals, std::uint64_t nFixedWaypoints)
{
	if (nFixedWaypoints > nIntervals + 1)
	{
		throw std::invalid_argument(std::to_string(nFixedWaypoints) + " fixed waypoints are more than the " +
			std::to_string(nIntervals + 1) + " waypoints of " + std::to_string(nIntervals) + " sub-intervals");
	}
	return nIntervals + 1 - nFixedWaypoints;
}

// One length per sub-interval plus dim entries per free waypoint, e.g. 3 + 2·2 = 7 for the case
// above with dim 2. The sum is narrowed to int for the base class dimensions.
int variableCount(std::uint64_t nIntervals, std::uint64_t nFixedWaypoints, std::uint64_t dim)
{
	return static_cast<int>(nIntervals + freeWaypointCount(nIntervals, nFixedWaypoints) * dim);
}

}  // namespace

// Domain and codomain get the same dimension, which the identity Jacobian below relies on.
VectorToIntervalPartitionAndWaypointsVector::VectorToIntervalPartitionAndWaypointsVector(
	std::uint64_t nIntervals, std::uint64_t nFixedWaypoints, std::uint64_t dim)
	: AbstractFunctionDenseDifferential<Eigen::VectorXd, PartitionAndWaypoints>(
		  variableCount(nIntervals, nFixedWaypoints, dim), variableCount(nIntervals, nFixedWaypoints, dim))
	, nIntervals(nIntervals)
	, nFixedWaypoints(nFixedWaypoints)
	, nFreeWaypoints(freeWaypointCount(nIntervals, nFixedWaypoints))
	, dim(dim)
{}

VectorToIntervalPartitionAndWaypointsVector::~VectorToIntervalPartitionAndWaypointsVector() = default;

// The random lengths are only placeholders that valueImpl overwrites, but the partition's size of
// nIntervals is what valueImpl checks.
Any VectorToIntervalPartitionAndWaypointsVector::codomainBufferImpl() const
{
	return Any(PartitionAndWaypoints(IntervalPartitionXd::random(0.0, static_cast<double>(nIntervals), nIntervals),
		std::vector<Eigen::VectorXd>(nFreeWaypoints, Eigen::VectorXd::Zero(static_cast<Eigen::Index>(dim)))));
}

bool VectorToIntervalPartitionAndWaypointsVector::valueImpl(const Eigen::Ref<const Eigen::VectorXd>& x, CodomainArg y) const
{
	IntervalPartitionXd& partition = std::get<0>(y).get();
	std::vector<Eigen::Ref<Eigen::VectorXd>>& waypoints = std::get<1>(y);
	const auto lengths = static_cast<Eigen::Index>(nIntervals);
	const auto d = static_cast<Eigen::Index>(dim);
	// Every check runs before any write, so a failing call leaves the output untouched.
	if (waypoints.size() != nFreeWaypoints)
	{
		logError("The number of variable waypoints is not correct");
		return false;
	}
	for (const auto& waypoint : waypoints)
	{
		if (waypoint.size() != d)
		{
			logError("A free waypoint has " + std::to_string(waypoint.size()) + " entries instead of " + std::to_string(dim));
			return false;
		}
	}
	if (static_cast<Eigen::Index>(partition.size()) != lengths || x.size() != domainDimension())
	{
		logError("Cannot convert " + std::to_string(x.size()) + " variables into a partition of " +
			std::to_string(partition.size()) + " sub-intervals: expected " + std::to_string(domainDimension()) +
			" variables and " + std::to_string(nIntervals) + " sub-intervals");
		return false;
	}
	// Lengths are copied first. The interval is then rebuilt from its unchanged left limit and the
	// sum of the new lengths, so it stays consistent with them.
	partition.subIntervalLengths = x.head(lengths);
	partition.interval() = MotionPlanning::Interval(partition.interval().leftLimit(), x.head(lengths).sum());
	for (std::size_t j = 0; j < waypoints.size(); ++j)
	{
		// Free waypoint j occupies the d entries starting at nIntervals + j·d. With 3 lengths and
		// d = 2, waypoint 1 reads entries 5 and 6.
		waypoints[j] = x.segment(lengths + static_cast<Eigen::Index>(j) * d, d);
	}
	return true;
}

bool VectorToIntervalPartitionAndWaypointsVector::valueAndDifferentialDenseImpl(
	const Eigen::Ref<const Eigen::VectorXd>& x, CodomainArg y, DenseJacobianRef& J) const
{
	if (!valueImpl(x, y))
	{
		return false;
	}
	// Each output variable is the input variable in the same position, so the derivative is the
	// identity.
	J.setIdentity();
	return true;
}

TupleIntervalPartitionWaypointsToIntervalPartition::TupleIntervalPartitionWaypointsToIntervalPartition(
	std::uint64_t nIntervals, std::uint64_t nFixedWaypoints, std::uint64_t dim)
	: AbstractFunctionDenseDifferential<PartitionAndWaypoints, IntervalPartitionXd>(
		  variableCount(nIntervals, nFixedWaypoints, dim), static_cast<int>(nIntervals))
	, nIntervals(nIntervals)
	, nFixedWaypoints(nFixedWaypoints)
	, nFreeWaypoints(freeWaypointCount(nIntervals, nFixedWaypoints))
	, dim(dim)
{}

TupleIntervalPartitionWaypointsToIntervalPartition::~TupleIntervalPartitionWaypointsToIntervalPartition() = default;

Any TupleIntervalPartitionWaypointsToIntervalPartition::codomainBufferImpl() const
{
	return Any(IntervalPartitionXd::random(0.0, static_cast<double>(nIntervals), nIntervals));
}

bool TupleIntervalPartitionWaypointsToIntervalPartition::valueImpl(DomainArg x, IntervalPartitionXd& y) const
{
	// Only the partition is copied and the waypoints are ignored, which is why their Jacobian
	// columns are zero.
	y = std::get<0>(x).get();
	return true;
}

bool TupleIntervalPartitionWaypointsToIntervalPartition::valueAndDifferentialDenseImpl(
	DomainArg x, IntervalPartitionXd& y, DenseJacobianRef& J) const
{
	if (!valueImpl(x, y))
	{
		return false;
	}
	// J is zeroed first so the waypoint columns stay zero. The first nIntervals columns then form
	// the identity against the nIntervals output lengths.
	J.setZero();
	J.leftCols(static_cast<Eigen::Index>(nIntervals)).setIdentity();
	return true;
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition
