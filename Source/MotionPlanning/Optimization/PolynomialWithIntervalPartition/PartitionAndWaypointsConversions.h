#pragma once

#include "Source/MotionPlanning/IntervalPartitionXd.h"
#include "Source/MotionPlanning/Optimization/AbstractFunctionDenseDifferential.h"

#include <Eigen/Core>

#include <cstdint>
#include <tuple>
#include <vector>

/// Conversions for problems whose variables are the sub-interval lengths and the
/// free waypoints of an interpolation through nIntervals + 1 waypoints, of which
/// nFixedWaypoints are given: the vector [lengths; free waypoint 0; free
/// waypoint 1; ...] with dim entries per free waypoint.
namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition {

using PartitionAndWaypoints = std::tuple<IntervalPartitionXd, std::vector<Eigen::VectorXd>>;

/// The variable vector as (partition, free waypoints); the partition keeps its
/// start. Identity Jacobian.
class VectorToIntervalPartitionAndWaypointsVector
	: public AbstractFunctionDenseDifferential<Eigen::VectorXd, PartitionAndWaypoints>
{
public:
	/// Throws std::invalid_argument when more waypoints are fixed than there are.
	VectorToIntervalPartitionAndWaypointsVector(std::uint64_t nIntervals, std::uint64_t nFixedWaypoints, std::uint64_t dim);
	~VectorToIntervalPartitionAndWaypointsVector() override;

	/// A random partition of nIntervals sub-intervals from 0 and nFreeWaypoints zero waypoints.
	Any codomainBufferImpl() const override;
	/// False, logged, when the output does not hold nFreeWaypoints waypoints of
	/// dim entries or a partition of nIntervals sub-intervals; it is left unchanged then.
	bool valueImpl(const Eigen::Ref<const Eigen::VectorXd>& x, CodomainArg y) const override;
	bool valueAndDifferentialDenseImpl(
		const Eigen::Ref<const Eigen::VectorXd>& x, CodomainArg y, DenseJacobianRef& J) const override;

private:
	std::uint64_t nIntervals;
	std::uint64_t nFixedWaypoints;
	std::uint64_t nFreeWaypoints;
	std::uint64_t dim;
};

/// The partition of a (partition, free waypoints) pair; the Jacobian is the
/// identity on the length columns and zero on the waypoint columns.
class TupleIntervalPartitionWaypointsToIntervalPartition
	: public AbstractFunctionDenseDifferential<PartitionAndWaypoints, IntervalPartitionXd>
{
public:
	/// Throws std::invalid_argument when more waypoints are fixed than there are.
	TupleIntervalPartitionWaypointsToIntervalPartition(
		std::uint64_t nIntervals, std::uint64_t nFixedWaypoints, std::uint64_t dim);
	~TupleIntervalPartitionWaypointsToIntervalPartition() override;

	Any codomainBufferImpl() const override;
	bool valueImpl(DomainArg x, IntervalPartitionXd& y) const override;
	bool valueAndDifferentialDenseImpl(DomainArg x, IntervalPartitionXd& y, DenseJacobianRef& J) const override;

private:
	std::uint64_t nIntervals;
	std::uint64_t nFixedWaypoints;
	std::uint64_t nFreeWaypoints;
	std::uint64_t dim;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition
