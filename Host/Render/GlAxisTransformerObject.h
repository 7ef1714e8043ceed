#pragma once

#include <optional>

#include <Eigen/Core>

#include "Host/Render/GlTransformerObject.h"

namespace Kestrova {

/// A transformer handle that belongs to one axis (0 X, 1 Y, 2 Z): an arrow that
/// moves along it or a ring that turns about it.
///
/// The axis normally follows the transformer's orientation. setDirection aligns
/// the handles with another frame instead (e.g. the frame a goal is expressed
/// in): the axis is then column `axis` of that rotation, in world coordinates.
///
/// Threads: as GlTransformerObject; the direction may be set from any thread.
class GlAxisTransformerObject : public GlTransformerObject
{
public:
	explicit GlAxisTransformerObject(int axis);

	/// 0 X, 1 Y, 2 Z.
	int axis() const { return m_axis; }

	/// The rotation whose columns give the axes, or empty to follow the transformer.
	void setDirection(const std::optional<Eigen::Matrix3d>& direction);
	std::optional<Eigen::Matrix3d> direction() const;

	/// The world frame the handle is drawn in: placed at world_T_handle() (the
	/// offset taken in the transformer's own frame), turned to the direction's
	/// rotation when one is set.
	Eigen::Matrix4d world_T_axisFrame() const;
	/// The unit direction of the axis in the world.
	Eigen::Vector3d worldAxis() const;

protected:
	/// Red, green or blue for the axis.
	Eigen::Vector4f axisColor() const;

private:
	const int m_axis;
	mutable std::mutex m_directionMutex;
	std::optional<Eigen::Matrix3d> m_direction;
};

}  // namespace Kestrova
