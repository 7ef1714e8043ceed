#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <Eigen/Geometry>

namespace Kestrova {
namespace Robotics {

/// The result of forward kinematics: every link pose of the model, the poses of
/// the objects attached to an instance, and the flange and effector poses, all in
/// the robot base frame (millimetres). A plain copyable record.
struct RobotArmCartesianState
{
	using LinkPose = std::pair<std::string, Eigen::Isometry3d>;

	std::vector<LinkPose> linkPoses;
	std::vector<Eigen::Isometry3d> attachedObjectPoses;
	std::optional<Eigen::Isometry3d> base_T_flange;
	/// With the instance's flange-to-effector override applied when one is set.
	std::optional<Eigen::Isometry3d> base_T_effector;

	/// The pose of the first link of exactly that name (case-sensitive); empty when
	/// none matches.
	std::optional<Eigen::Isometry3d> base_T_namedLink(const std::string& linkName) const;
};

}  // namespace Robotics
}  // namespace Kestrova
