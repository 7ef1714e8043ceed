/*
 * Holds one axis index, clamped to 0..2, and an optional override rotation guarded by
 * m_directionMutex. world_T_axisFrame takes world_T_handle() and replaces its rotation with the
 * override when one is set. worldAxis reads that frame's column for the axis and normalises it.
 * Setting an unchanged direction returns without announcing a change.
 */
#include "Host/Render/GlAxisTransformerObject.h"

#include <algorithm>

namespace Kestrova {

// An out-of-range axis is clamped rather than rejected, e.g. 5 becomes 2 (Z) and -1 becomes 0 (X).
GlAxisTransformerObject::GlAxisTransformerObject(int axis)
	: m_axis(std::clamp(axis, 0, 2))
{}

void GlAxisTransformerObject::setDirection(const std::optional<Eigen::Matrix3d>& direction)
{
	{
		std::lock_guard<std::mutex> lock(m_directionMutex);
		// Two directions match when both are empty or both hold equal matrices; the short-circuit
		// on !direction keeps an empty m_direction from being dereferenced.
		if (m_direction.has_value() == direction.has_value() && (!direction || *m_direction == *direction))
			return;
		m_direction = direction;
	}
	// announceChange runs after the lock is released.
	announceChange();
}

std::optional<Eigen::Matrix3d> GlAxisTransformerObject::direction() const
{
	std::lock_guard<std::mutex> lock(m_directionMutex);
	return m_direction;
}

Eigen::Matrix4d GlAxisTransformerObject::world_T_axisFrame() const
{
	// The offset places the handle in the pose's own frame (e.g. along a tool);
	// only the handle's directions follow the alignment.
	Eigen::Matrix4d frame = world_T_handle();
	if (const auto rotation = direction())
		frame.topLeftCorner<3, 3>() = *rotation;
	return frame;
}

Eigen::Vector3d GlAxisTransformerObject::worldAxis() const
{
	const Eigen::Vector3d axis = world_T_axisFrame().block<3, 1>(0, m_axis);
	const double norm = axis.norm();
	// A zero column from a degenerate frame falls back to the plain world axis, e.g. Unit(1) for
	// Y.
	return norm > 0.0 ? Eigen::Vector3d(axis / norm) : Eigen::Vector3d::Unit(m_axis);
}

Eigen::Vector4f GlAxisTransformerObject::axisColor() const
{
	switch (m_axis)
	{
		case 0: return {0.9f, 0.2f, 0.2f, 1.0f};
		case 1: return {0.25f, 0.8f, 0.25f, 1.0f};
		default: return {0.25f, 0.4f, 0.95f, 1.0f};
	}
}

}  // namespace Kestrova
