#pragma once

#include <memory>
#include <string>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "Source/Model/RobotTree.h"

namespace Kestrova {
namespace Robotics {
namespace Testing {

/// The embedded descriptions, parsed once per test program and shared (trees are immutable).
const RobotTree& pandaArmTree();
const RobotTree& pandaHandTree();
const RobotTree& ur5eTree();

/// base -(prismatic x, -0.1..0.2 m)-> carriage -(revolute z)-> arm -(fixed, 0.5 m along x)-> tip.
/// SRDF group "all" with the chain base -> tip.
const RobotTree& sliderTree();

/// base -j1(z)-> l1, then l1 -j2_side(x)-> side and l1 -j3(y)-> l3 -fixed-> tip. The
/// side branch comes first in pre-order, so group "split" (l1, l3, tip) has the tree
/// vector entries 0 and 2, not next to each other. Group "tip_only" has no active joint.
const RobotTree& branchedTree();

/// Largest translation difference (input units) and rotation angle between two poses.
double translationError(const Eigen::Isometry3d& a, const Eigen::Isometry3d& b);
double rotationError(const Eigen::Isometry3d& a, const Eigen::Isometry3d& b);

/// A reproducible joint vector inside the limits, a margin away from them.
Eigen::VectorXd randomJointsWithinLimits(const std::vector<std::pair<double, double>>& limits, unsigned int seed);

}  // namespace Testing
}  // namespace Robotics
}  // namespace Kestrova
