/*
 * Computes the motion in the tool frame and applies it on the right of a pose, so the pose moves
 * along its own axes.
 */
#include "Source/Tracking/TCPTransformFilter.h"

namespace Kestrova {
namespace Robotics {

std::optional<Eigen::Isometry3d> TCPTransformFilter::compute()
{
	if (!m_reference || !m_current)
		return std::nullopt;
	// For example, a reference at (10, 0, 0) and a current at (15, 0, 0), both unrotated, give a
	// translation of (5, 0, 0) before scaling.
	const Eigen::Isometry3d relative = m_reference->inverse(Eigen::Isometry) * *m_current;
	return scaled(relative.linear(), relative.translation());
}

std::optional<Eigen::Isometry3d> TCPTransformFilter::computeAndApply(const Eigen::Isometry3d& pose)
{
	const std::optional<Eigen::Isometry3d> relative = compute();
	if (!relative)
		return std::nullopt;
	return pose * *relative;
}

}  // namespace Robotics
}  // namespace Kestrova
