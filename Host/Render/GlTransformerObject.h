#pragma once

#include <mutex>
#include <vector>

#include <Eigen/Geometry>

#include "Host/Render/FlatPrimitives.h"
#include "Host/Render/GlObject.h"
#include "Host/Signals/Signal.h"

namespace Kestrova {

/// One handle of a matrix transformer (DataMatrixTransformer): an arrow, a ring
/// or the in-plane handle, drawn in the transformer's frame and shifted by its
/// offset. The transformer places it (setMatrix, the handle frame in the world);
/// the offset is applied on top of that, in the handle frame.
///
/// Every property announces itself through changed() only when its value really
/// changes, so that applying the same settings twice is silent.
///
/// Threads: as GlObject; the offset and the highlight may be set from any thread
/// (m_mutex guards the offset).
class GlTransformerObject : public GlObject
{
public:
	GlTransformerObject();
	~GlTransformerObject() override;

	/// Shift of the handle inside the transformer's frame (millimetres).
	void setOffset(const Eigen::Isometry3d& offset);
	Eigen::Isometry3d offset() const;

	/// Drawn brighter while the mouse is over the handle or drags it.
	void setHighlighted(bool highlighted);
	bool isHighlighted() const { return m_highlighted.load(); }

	/// The handle's own frame in the world: matrix() times the offset.
	Eigen::Matrix4d world_T_handle() const;

	/// Handles are drawn after the scene's opaque and transparent objects, on top
	/// of them, so that a tool or a ghost robot never hides them.
	bool isTransparent() const override { return true; }

	/// Emitted after a property took a new value (on the setting thread).
	Signal<> changed;

protected:
	/// Sets target to value and announces the change when they differ.
	template <typename T>
	void assign(T& target, const T& value)
	{
		if (target == value)
			return;
		target = value;
		announceChange();
	}
	/// Counts the change (revision) and emits changed.
	void announceChange();

	/// Colour of the handle: its axis colour, lighter when highlighted.
	Eigen::Vector4f displayColor(const Eigen::Vector4f& base) const;
	/// Draws flat geometry (in the frame world_T_frame) over the scene: depth test
	/// off for the call. Only in the transparent pass.
	static void drawOnTop(const GL::ViewState& viewState, const Eigen::Matrix4d& world_T_frame, unsigned int mode,
		const std::vector<GL::FlatVertex>& vertices, float size);

private:
	mutable std::mutex m_mutex;
	Eigen::Isometry3d m_offset = Eigen::Isometry3d::Identity();
	std::atomic<bool> m_highlighted{false};
};

}  // namespace Kestrova
