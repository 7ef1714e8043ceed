/*
 * Stores a reference pose and a current pose, and scales rotations and translations by per-axis
 * factors that setScaling sets; scaled combines both into one pose.
 */
#include "Source/Tracking/CartesianTransformFilter.h"

#include "Host/Geometry/Pose.h"

namespace Kestrova {
namespace Robotics {

bool CartesianTransformFilter::setReference(const Eigen::Isometry3d& reference)
{
	// Accepts any pose; the result is always true.
	m_reference = reference;
	return true;
}

bool CartesianTransformFilter::setCurrent(const Eigen::Isometry3d& current)
{
	m_current = current;
	return true;
}

void CartesianTransformFilter::reset()
{
	m_reference.reset();
	m_current.reset();
}

void CartesianTransformFilter::setScaling(const Eigen::Vector3d& translationFactors, const Eigen::Vector3d& rotationFactors)
{
	m_translationFactors = translationFactors;
	m_rotationFactors = rotationFactors;
}

Eigen::Matrix3d CartesianTransformFilter::getScaledRotation(const Eigen::Matrix3d& rotation) const
{
	// When all factors are exactly 1 the Euler round trip is skipped, so the rotation comes back
	// unchanged.
	if (m_rotationFactors == Eigen::Vector3d::Ones())
		return rotation;
	const Eigen::Vector3d angles = Pose::matToEuler(rotation);
	return Pose::eulerToMat(Eigen::Vector3d(angles.cwiseProduct(m_rotationFactors)));
}

Eigen::Vector3d CartesianTransformFilter::getScaledTranslation(const Eigen::Vector3d& translation) const
{
	// For example, factors (0.5, 0.5, 0) map (10, -4, 2) to (5, -2, 0).
	return translation.cwiseProduct(m_translationFactors);
}

Eigen::Isometry3d CartesianTransformFilter::scaled(const Eigen::Matrix3d& rotation, const Eigen::Vector3d& translation) const
{
	Eigen::Isometry3d result = Eigen::Isometry3d::Identity();
	result.linear() = getScaledRotation(rotation);
	result.translation() = getScaledTranslation(translation);
	return result;
}

}  // namespace Robotics
}  // namespace Kestrova
