#pragma once

#include "Source/Tracking/WorldTransformFilter.h"

namespace Kestrova {
namespace Robotics {

/// Only the translation of the motion, t_cur − t_ref, applied in the world frame.
class TranslationTransformFilter : public WorldTransformFilter
{
public:
	std::optional<Eigen::Isometry3d> compute() override;
};

}  // namespace Robotics
}  // namespace Kestrova
