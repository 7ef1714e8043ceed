#pragma once

#include <vector>

#include "Source/Model/RobotJointDescription.h"
#include "Source/Model/RobotLinkDescription.h"

namespace Kestrova {
namespace Robotics {

class RobotTree;

/// What the visualisation draws of a robot: one joint and one link record per
/// segment of the tree, in the tree's segment order. The records point into the
/// tree's URDF and KDL data, so the description is valid while that tree lives.
/// Built once and only read afterwards, from any thread.
struct RobotDescription
{
	std::vector<RobotJointDescription> joints;
	std::vector<RobotLinkDescription> links;

	/// Non-mesh visuals are skipped with a warning naming the link. Throws
	/// std::runtime_error("Unsupported joint type") for a joint type the tree
	/// never makes.
	static RobotDescription describe(const RobotTree& tree);
};

}  // namespace Robotics
}  // namespace Kestrova
