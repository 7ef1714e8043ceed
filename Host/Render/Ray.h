#pragma once

#include <Eigen/Core>

namespace Kestrova {
namespace GL {

/// A half line in world coordinates: the points origin + t * direction, t >= 0,
/// with a unit direction (so t is a distance in millimetres).
struct Ray
{
	Eigen::Vector3d origin = Eigen::Vector3d::Zero();
	Eigen::Vector3d direction = Eigen::Vector3d::UnitZ();

	Eigen::Vector3d at(double t) const { return origin + t * direction; }
};

}  // namespace GL
}  // namespace Kestrova
