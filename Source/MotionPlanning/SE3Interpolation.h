#pragma once

#include "Source/MotionPlanning/PolynomialSE3.h"

#include <Eigen/Core>
#include <Eigen/Geometry>

#include <optional>
#include <vector>

/// Interpolation of an ordered list of poses in the chart of SE3.h: each pose is
/// charted on its own (rotation vectors of neighbours are not made consistent),
/// the coordinates are interpolated as waypoints and the coordinate polynomial
/// becomes a pose polynomial. Pose l is reached at the l-th node of the
/// distance-proportional partition of [0, ~2N] for N + 1 poses.
///
/// Fewer than two poses give an empty result without a message; every other
/// failure is logged as an error.
namespace Kestrova::Robotics::MotionPlanning::SE3 {

using Poses = std::vector<Eigen::Isometry3d>;

/// The chart coordinates of every pose, in order.
std::optional<std::vector<Eigen::VectorXd>> toCoordinates(Poses poses);

/// Piecewise linear in chart coordinates.
std::optional<PolynomialSE3> brokenLines(Poses poses);
/// Piecewise cubic in chart coordinates, second derivative continuous, zero end velocities.
std::optional<PolynomialSE3> subOptimalC2BSpline(Poses poses);
/// Piecewise quintic in chart coordinates, fourth derivative continuous, zero end
/// velocities and accelerations.
std::optional<PolynomialSE3> subOptimalC4BSpline(Poses poses);

/// Minimum-velocity and minimum-velocity-and-jerk interpolations are not
/// available: these always return an empty result.
std::optional<PolynomialSE3> optimalC2MinVelOnChart(Poses poses);
std::optional<PolynomialSE3> optimalC4MinVelJerkOnChart(Poses poses, double k);

}  // namespace Kestrova::Robotics::MotionPlanning::SE3
