#pragma once

#include "Source/MotionPlanning/IntervalPartitionXd.h"
#include "Source/MotionPlanning/Optimization/ConstraintsStack.h"
#include "Source/MotionPlanning/Polynomial.h"

#include <Eigen/Core>

#include <cstdint>
#include <optional>
#include <vector>

/// Interpolation of an ordered list of waypoints (vectors of one dimension d) by
/// a piecewise polynomial that passes through them in order: waypoint l at the
/// l-th node of a partition whose sub-interval lengths are proportional to the
/// distances between consecutive waypoints (mean length 2), with continuity of
/// the derivatives up to a given order at the junctions and boundary velocities
/// and accelerations either given or zero. The values come from one square
/// sparse linear system, factorised with a fill-reducing column ordering.
///
/// Failures are logged as errors and give an empty result.
namespace Kestrova::Robotics::MotionPlanning {

using BoundaryValue = std::optional<Eigen::VectorXd>;

/// The partition of [0, ~2N] for N = waypoints - 1 segments with lengths
/// L_i = 2N * D_i / (D_0 + ... + D_(N-1)), D_i the distance between waypoints i
/// and i + 1. When all waypoints coincide every length is 2. Needs at least two
/// waypoints (fewer give an empty partition).
IntervalPartitionXd optimalIntervalPartitionForL1VelocityNorm(std::vector<Eigen::VectorXd> waypoints);

/// The polynomial with nglp points per sub-interval through the waypoints, its
/// derivatives of orders 0 .. continuityOrder continuous at the junctions. The
/// boundary values are the initial velocity, initial acceleration, final velocity
/// and final acceleration; a missing one is zero while unknowns remain.
/// Empty, after a logged error, when the waypoints differ in dimension, are fewer
/// than two, when two consecutive ones coincide, when the constraints do not
/// exactly fill the unknowns or when the system cannot be solved.
std::optional<Polynomial> interpolate(std::vector<Eigen::VectorXd> waypoints, std::uint64_t nglp, std::uint64_t continuityOrder,
	BoundaryValue initialVelocity, BoundaryValue initialAcceleration, BoundaryValue finalVelocity,
	BoundaryValue finalAcceleration);

/// Piecewise linear and continuous (nglp 2, continuity order 0).
std::optional<Polynomial> brokenLines(std::vector<Eigen::VectorXd> waypoints);
/// Piecewise cubic with continuous second derivative (nglp 4, continuity order 2);
/// zero end velocities unless given.
std::optional<Polynomial> subOptimalC2BSpline(
	std::vector<Eigen::VectorXd> waypoints, BoundaryValue initialVelocity, BoundaryValue finalVelocity);
/// Piecewise quintic with continuous fourth derivative (nglp 6, continuity order 4);
/// zero end velocities and accelerations unless given.
std::optional<Polynomial> subOptimalC4BSpline(std::vector<Eigen::VectorXd> waypoints, BoundaryValue initialVelocity,
	BoundaryValue initialAcceleration, BoundaryValue finalVelocity, BoundaryValue finalAcceleration);

/// The same interpolation conditions over the variables [N lengths; values] of the
/// operators whose variables include the sub-interval lengths, without solving:
/// waypoints, continuity of the highest order the degree allows (nglp - 2), and
/// the boundary values as in interpolate. Rows and values (not counting the
/// lengths) match exactly, or the result is empty after a logged error.
std::optional<Optimization::ConstraintsStack> interpolationConstraints(std::vector<Eigen::VectorXd> waypoints, std::uint64_t nglp,
	BoundaryValue initialVelocity, BoundaryValue initialAcceleration, BoundaryValue finalVelocity,
	BoundaryValue finalAcceleration);

}  // namespace Kestrova::Robotics::MotionPlanning
