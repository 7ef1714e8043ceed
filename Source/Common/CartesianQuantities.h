#pragma once

#include <optional>

#include <Eigen/Geometry>

namespace Kestrova {
namespace Robotics {

/// One Cartesian pose (translation in millimetres) with the set points its source
/// reports. A plain copyable record.
struct CartesianQuantities
{
	Eigen::Isometry3d measured = Eigen::Isometry3d::Identity();
	std::optional<Eigen::Isometry3d> desired;
	std::optional<Eigen::Isometry3d> commanded;

	/// commanded if present, else desired if present, else measured.
	const Eigen::Isometry3d& commandedOrDesiredOrMeasured() const;
	/// desired if present, else measured.
	const Eigen::Isometry3d& desiredOrMeasured() const;
};

}  // namespace Robotics
}  // namespace Kestrova
