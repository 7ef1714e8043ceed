#pragma once

#include <optional>
#include <string>
#include <utility>

namespace urdf {
class Joint;
}

namespace Kestrova {
namespace Robotics {

/// The joint that connects one segment to its parent, as the visualisation needs it.
struct RobotJointDescription
{
	/// RobotJoint::Type: 0 fixed, 1 revolute, 2 prismatic.
	int type = 0;
	std::string name;
	/// (lower, upper) of the URDF limit element, unconverted (radians, or metres for
	/// prismatic joints); empty without a URDF joint of that name or without limits.
	std::optional<std::pair<double, double>> limits;
	/// Not owned: lives in the tree's URDF model; null when the URDF has no such joint.
	const urdf::Joint* urdfJoint = nullptr;
};

}  // namespace Robotics
}  // namespace Kestrova
