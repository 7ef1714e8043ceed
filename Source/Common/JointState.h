#pragma once

#include <optional>

#include <Eigen/Core>

#include "Source/Common/JointQuantities.h"

namespace Kestrova {
namespace Robotics {

/// The joint state of a robot. Every vector holds one entry per active joint of
/// the robot model, in its tree-vector order. Positions are radians (millimetres
/// for prismatic joints), velocities rad/s, torques Nm. The optional members are
/// present only when the robot reports them.
struct JointState
{
	JointQuantities position;
	std::optional<JointQuantities> velocity;
	std::optional<JointQuantities> torque;
	std::optional<Eigen::VectorXd> desiredTorqueWithoutGravity;
};

}  // namespace Robotics
}  // namespace Kestrova
