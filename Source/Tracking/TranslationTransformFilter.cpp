/*
 * Keeps only the difference in position; rotation is ignored.
 */
#include "Source/Tracking/TranslationTransformFilter.h"

namespace Kestrova {
namespace Robotics {

std::optional<Eigen::Isometry3d> TranslationTransformFilter::compute()
{
	if (!m_reference || !m_current)
		return std::nullopt;
	Eigen::Isometry3d result = Eigen::Isometry3d::Identity();
	// For example, a reference at (1, 2, 3) and a current at (4, 2, 3) give (3, 0, 0) before
	// getScaledTranslation.
	result.translation() = getScaledTranslation(m_current->translation() - m_reference->translation());
	return result;
}

}  // namespace Robotics
}  // namespace Kestrova
