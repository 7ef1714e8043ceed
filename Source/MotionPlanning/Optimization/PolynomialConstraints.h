#pragma once

#include "Source/MotionPlanning/IntervalPartitionXd.h"
#include "Source/MotionPlanning/Optimization/SimpleConstraints.h"

#include <Eigen/Core>

#include <cstdint>
#include <vector>

/// Ready-made constraints on the collocation values of a Polynomial on a fixed
/// partition: the variable vector holds the n*nglp*dim values in the layout of
/// Polynomial. Each constraint's function is a composition that starts with
/// VectorToPolynomial on a copy of the partition (later changes to the caller's
/// partition do not reach it).
///
/// Bounds: the overloads taking a const std::vector<double>& keep a reference to
/// it as both bounds (it must outlive the constraint; changes to it change the
/// bounds); the Eigen::VectorXd overloads and the builders with computed bounds
/// own their bounds.
///
/// Arguments the constraint cannot be built on (no sub-intervals, no points, no
/// coordinate, a break-point index beyond n) are logged as errors and give a
/// constraint without rows whose evaluations fail and that a ConstraintsStack refuses.
namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialConstraints {

SimpleConstraints initialPositionConstraint(
	const IntervalPartitionXd& partition, std::uint64_t nglp, const std::vector<double>& values);
SimpleConstraints initialPositionConstraint(const IntervalPartitionXd& partition, std::uint64_t nglp, Eigen::VectorXd values);
SimpleConstraints finalPositionConstraint(
	const IntervalPartitionXd& partition, std::uint64_t nglp, const std::vector<double>& values);
SimpleConstraints finalPositionConstraint(const IntervalPartitionXd& partition, std::uint64_t nglp, Eigen::VectorXd values);
SimpleConstraints initialDerivativeConstraint(
	const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t order, const std::vector<double>& values);
SimpleConstraints initialDerivativeConstraint(
	const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t order, Eigen::VectorXd values);
SimpleConstraints finalDerivativeConstraint(
	const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t order, const std::vector<double>& values);
SimpleConstraints finalDerivativeConstraint(
	const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t order, Eigen::VectorXd values);
/// Index 0: the start; index n: the end; otherwise the left-hand value at break
/// point index (the last point of sub-interval index - 1).
SimpleConstraints waypointConstraint(
	const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t index, const std::vector<double>& values);
SimpleConstraints waypointConstraint(
	const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t index, Eigen::VectorXd values);

/// Every coordinate of the first derivative at every stored point within [-limit, limit].
SimpleConstraints maximumVelocityConstraint(
	const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim, double limit);
/// The same for the second derivative.
SimpleConstraints maximumAccelerationConstraint(
	const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim, double limit);
/// Derivatives of orders 0 .. order equal on both sides of every inner break point.
SimpleConstraints continuityConstraint(
	const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order);
SimpleConstraints initialZeroVelocityConstraint(const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim);
SimpleConstraints initialZeroAccelerationConstraint(const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim);
SimpleConstraints finalZeroVelocityConstraint(const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim);
SimpleConstraints finalZeroAccelerationConstraint(const IntervalPartitionXd& partition, std::uint64_t nglp, std::uint64_t dim);

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialConstraints
