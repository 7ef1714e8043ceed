#pragma once

#include "Source/Tracking/CartesianTransformFilter.h"

namespace Kestrova {
namespace Robotics {

/// Relative motion in the tool frame: d = reference⁻¹ · current, applied as T · d.
class TCPTransformFilter : public CartesianTransformFilter
{
public:
	std::optional<Eigen::Isometry3d> compute() override;
	std::optional<Eigen::Isometry3d> computeAndApply(const Eigen::Isometry3d& pose) override;
};

}  // namespace Robotics
}  // namespace Kestrova
