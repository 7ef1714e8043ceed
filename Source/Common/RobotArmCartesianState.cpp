/*
 * Looks up a link pose by a linear scan of linkPoses, returning the first exact name match or
 * nothing.
 */
#include "Source/Common/RobotArmCartesianState.h"

namespace Kestrova {
namespace Robotics {

std::optional<Eigen::Isometry3d> RobotArmCartesianState::base_T_namedLink(const std::string& linkName) const
{
	for (const auto& [name, pose] : linkPoses)
	{
		if (name == linkName)
			return pose;
	}
	return std::nullopt;
}

}  // namespace Robotics
}  // namespace Kestrova
