#pragma once

#include <optional>
#include <string>
#include <vector>

#include <Eigen/Core>

namespace KDL {
class TreeElement;
}
namespace urdf {
class Link;
}

namespace Kestrova {
namespace Robotics {

/// One segment's link with the meshes to draw for it.
struct RobotLinkDescription
{
	/// One mesh of the link.
	struct Visual
	{
		/// Homogeneous pose of the mesh in the link frame, translation in millimetres.
		std::optional<Eigen::Matrix4d> origin;
		/// Scale factors x, y, z as the URDF gives them.
		std::optional<Eigen::Vector3d> scale;
		/// Red, green, blue, alpha in 0..1; only when the visual names a material.
		std::optional<Eigen::Vector4d> color;
		/// Exactly as the URDF writes it: a "robres://" or "rob://" URI or a plain path.
		std::optional<std::string> meshPath;
	};

	std::string name;
	/// The mesh visuals of the URDF link, in URDF order.
	std::vector<Visual> visuals;
	/// Not owned: the segment's element in the tree's KDL tree.
	const KDL::TreeElement* kdlElement = nullptr;
	/// Not owned: lives in the tree's URDF model; null when the URDF has no such link.
	const urdf::Link* urdfLink = nullptr;
};

}  // namespace Robotics
}  // namespace Kestrova
