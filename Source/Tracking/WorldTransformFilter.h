#pragma once

#include "Source/Tracking/CartesianTransformFilter.h"

namespace Kestrova {
namespace Robotics {

/// Relative motion in the world frame: rotation R_cur · R_ref⁻¹, translation
/// t_cur − t_ref, applied as d · T (T's position is rotated by d as well).
class WorldTransformFilter : public CartesianTransformFilter
{
public:
	std::optional<Eigen::Isometry3d> compute() override;
	std::optional<Eigen::Isometry3d> computeAndApply(const Eigen::Isometry3d& pose) override;
};

}  // namespace Robotics
}  // namespace Kestrova
