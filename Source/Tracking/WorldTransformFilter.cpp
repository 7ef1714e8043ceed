/*
 * Computes the motion in the world frame and applies it on the left of a pose.
 */
#include "Source/Tracking/WorldTransformFilter.h"

#include <Eigen/LU>

namespace Kestrova {
namespace Robotics {

std::optional<Eigen::Isometry3d> WorldTransformFilter::compute()
{
	if (!m_reference || !m_current)
		return std::nullopt;
	// A general 3×3 inverse, which needs Eigen/LU.
	const Eigen::Matrix3d rotation = m_current->linear() * m_reference->linear().inverse();
	return scaled(rotation, m_current->translation() - m_reference->translation());
}

std::optional<Eigen::Isometry3d> WorldTransformFilter::computeAndApply(const Eigen::Isometry3d& pose)
{
	const std::optional<Eigen::Isometry3d> relative = compute();
	if (!relative)
		return std::nullopt;
	// Left-multiplication rotates the pose's position about the world origin as well.
	return *relative * pose;
}

}  // namespace Robotics
}  // namespace Kestrova
