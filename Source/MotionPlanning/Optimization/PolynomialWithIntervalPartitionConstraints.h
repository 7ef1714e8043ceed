#pragma once

#include "Source/MotionPlanning/Optimization/SimpleConstraints.h"

#include <Eigen/Core>

#include <cstdint>
#include <vector>

/// Ready-made constraints on the variable vector of the operators whose
/// variables include the sub-interval lengths: the nIntervals lengths, then the
/// nIntervals*nglp*dim collocation values in the layout of Polynomial. Each
/// constraint's function is a composition that starts with
/// PolynomialWithIntervalPartition::VectorToPolynomial.
///
/// Bounds: the overloads taking a const std::vector<double>& keep a reference to
/// it as both bounds (it must outlive the constraint; changes to it change the
/// bounds); the Eigen::VectorXd overloads and the builders with computed bounds
/// own their bounds.
///
/// Arguments the constraint cannot be built on (no sub-intervals, fewer than two
/// points, no coordinate, a break-point index beyond nIntervals) are logged as
/// errors and give a constraint without rows whose evaluations fail and that a
/// ConstraintsStack refuses.
namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartitionConstraints {

/// The sum of the lengths equal to executionTime.
SimpleConstraints executionTimeConstraint(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim, double executionTime);

SimpleConstraints initialPositionConstraint(std::uint64_t nIntervals, std::uint64_t nglp, const std::vector<double>& values);
SimpleConstraints initialPositionConstraint(std::uint64_t nIntervals, std::uint64_t nglp, Eigen::VectorXd values);
SimpleConstraints finalPositionConstraint(std::uint64_t nIntervals, std::uint64_t nglp, const std::vector<double>& values);
SimpleConstraints finalPositionConstraint(std::uint64_t nIntervals, std::uint64_t nglp, Eigen::VectorXd values);
SimpleConstraints initialDerivativeConstraint(
	std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t order, const std::vector<double>& values);
SimpleConstraints initialDerivativeConstraint(
	std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t order, Eigen::VectorXd values);
SimpleConstraints finalDerivativeConstraint(
	std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t order, const std::vector<double>& values);
SimpleConstraints finalDerivativeConstraint(
	std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t order, Eigen::VectorXd values);
/// Index 0: the start; index nIntervals: the end; otherwise the left-hand value
/// at break point index (the last point of sub-interval index - 1).
SimpleConstraints waypointConstraint(
	std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t index, const std::vector<double>& values);
SimpleConstraints waypointConstraint(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t index, Eigen::VectorXd values);

/// Every coordinate of the first derivative at every stored point within [-limit, limit].
SimpleConstraints maximumVelocityConstraint(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim, double limit);
/// The same for the second derivative.
SimpleConstraints maximumAccelerationConstraint(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim, double limit);
/// Derivatives of orders 0 .. order equal on both sides of every inner break
/// point; without rows when there is no inner break point.
SimpleConstraints continuityConstraint(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order);
SimpleConstraints initialZeroVelocityConstraint(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim);
SimpleConstraints initialZeroAccelerationConstraint(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim);
SimpleConstraints finalZeroVelocityConstraint(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim);
SimpleConstraints finalZeroAccelerationConstraint(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim);

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartitionConstraints
