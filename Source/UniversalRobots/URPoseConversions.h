#pragma once

#include <memory>
#include <vector>

#include <Eigen/Geometry>

#include "Source/UniversalRobots/URRobotState.h"

namespace ur_rtde {
class RobotState;
}

namespace Kestrova {
namespace Robotics {

class RobotInstance;

/// The UR controller's base frame is the model's base frame turned by π about Z;
/// this rotation converts in both directions (it is its own inverse).
Eigen::Isometry3d urControllerBaseRotation();

/// A transform (translation in millimetres) as a UR pose: x, y, z in metres, then
/// the rotation vector (axis times angle, angle in [0, π]). Half turns, the usual
/// tool-down orientation, are exact. No frame change.
std::vector<double> isom3ToURPose(const Eigen::Isometry3d& transform);

/// A UR pose (first six values used) as a transform in millimetres. Fewer than
/// six values: logs "Could not convert a Universal Robot pose to a mat4" and
/// returns the identity. No frame change.
Eigen::Isometry3d URPoseToIsom3(const std::vector<double>& pose);

/// One RTDE state record as the system's state, in the model's base frame. The
/// controller's TCP is taken as the flange (tool0; this layer sets no TCP offset
/// on the controller); the effector follows from the model's flange-to-effector
/// transform, and the state applies the instance's override itself. Reads one
/// consistent copy of the record, which the receive thread keeps updating.
URRobotState URRobotStateToURRobotState(ur_rtde::RobotState& state, const std::shared_ptr<const RobotInstance>& instance);

}  // namespace Robotics
}  // namespace Kestrova
