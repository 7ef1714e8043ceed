#pragma once

#include <optional>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "Source/Tracking/TransformFilterBase.h"

namespace Kestrova {
namespace Robotics {

/// A transform filter over rigid poses (millimetres) whose relative motion is
/// scaled per axis: translation factors per x, y, z; rotation factors per
/// Euler angle of the host convention (see Pose::matToEuler). A factor of 0
/// removes that component; exactly 1 on all three leaves it untouched. A new
/// filter has every factor 1 and neither pose. One thread at a time.
class CartesianTransformFilter : public TransformFilterBase<Eigen::Isometry3d>
{
public:
	bool setReference(const Eigen::Isometry3d& reference) override;
	bool setCurrent(const Eigen::Isometry3d& current) override;
	std::optional<Eigen::Isometry3d> current() const override { return m_current; }
	std::optional<Eigen::Isometry3d> reference() const override { return m_reference; }
	void reset() override;
	virtual void setScaling(const Eigen::Vector3d& translationFactors, const Eigen::Vector3d& rotationFactors);

	/// The rotation with each Euler angle multiplied by its factor.
	Eigen::Matrix3d getScaledRotation(const Eigen::Matrix3d& rotation) const;
	/// The translation multiplied component-wise by the factors.
	Eigen::Vector3d getScaledTranslation(const Eigen::Vector3d& translation) const;

protected:
	/// The pose of the scaled rotation and translation (last row 0, 0, 0, 1).
	Eigen::Isometry3d scaled(const Eigen::Matrix3d& rotation, const Eigen::Vector3d& translation) const;

	Eigen::Vector3d m_rotationFactors = Eigen::Vector3d::Ones();
	Eigen::Vector3d m_translationFactors = Eigen::Vector3d::Ones();
	std::optional<Eigen::Isometry3d> m_reference;
	std::optional<Eigen::Isometry3d> m_current;
};

}  // namespace Robotics
}  // namespace Kestrova
