#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "Host/Core/NotCopyable.h"
#include "Host/Render/Ray.h"

namespace Kestrova {

class Slice;

namespace GL {
struct ViewState;
class OrderIndependentTransparency;
class ObjectPicking;
}  // namespace GL

/// Anything a 3D view draws: meshes, glyphs, manipulator parts, graphs.
///
/// A view keeps plain pointers to the objects added to it (GlView::addObject)
/// and calls draw3D once per frame on the GUI thread with its context current:
/// opaque objects first, then the transparent ones (isTransparent) from far to
/// near. Subclasses draw in their own coordinates placed by matrix() and
/// keep per-context GL resources keyed by ViewState::contextId.
///
/// Extension points: draw3D (required), isTransparent, bounds (camera framing
/// and sorting), pick (hit test of a mouse ray, used by interactive objects).
///
/// Change tracking: revision() counts the changes of what the object draws. A
/// view that drew the object at one revision draws the same picture while the
/// revision stays, so it skips the frames it is asked for (requestUpdate) when no
/// visible object's revision moved. Every setter that changes the drawing calls
/// markChanged (a setter given the value the object already has does not).
///
/// Threads: visibility and the matrix may be set from any thread (the matrix
/// under the object's mutex, visibility atomic); the new value shows in the next
/// frame, which the caller requests (InteractiveView::requestUpdate). The
/// revision is atomic: markChanged and revision may run on any thread. Everything
/// else of a subclass is used on the GUI thread unless the subclass says otherwise.
/// Not copyable; an object must be removed from every view before it is destroyed.
class GlObject : public Utils::NotCopyable
{
public:
	GlObject();
	virtual ~GlObject();

	/// Draws the object for the view state's pass. The slice, transparency and
	/// picking arguments are for views that cut, blend order-independently or pick
	/// by colour; the 3D view passes null for all three.
	virtual void draw3D(const GL::ViewState& viewState, const Slice* slice = nullptr,
		const GL::OrderIndependentTransparency* transparency = nullptr, const GL::ObjectPicking* picking = nullptr) = 0;

	void setVisible(bool visible);
	bool isVisible() const { return m_visible.load(); }

	/// Grows with every change of what the object draws (visibility, matrix, and
	/// whatever the subclass draws); equal revisions draw the same picture.
	virtual uint64_t revision() const { return m_revision.load(); }
	/// A number no other GL object of the process has, not even one made later
	/// at the same address: with revision() it tells whether a view drew this state.
	uint64_t serial() const { return m_serial; }

	/// Drawn in the transparent pass (after every opaque object) when true.
	virtual bool isTransparent() const { return false; }

	/// The pose of the object's coordinates in the world (millimetres).
	virtual Eigen::Matrix4d matrix() const;
	virtual void setMatrix(const Eigen::Matrix4d& world_T_object);

	/// World-space bounds of what the object draws; empty when it has no extent
	/// (the camera framing ignores it).
	virtual std::optional<Eigen::AlignedBox3d> bounds() const { return std::nullopt; }

	/// Distance along the ray to the nearest point where it hits the object;
	/// empty when it misses or the object cannot be hit.
	virtual std::optional<double> pick(const GL::Ray& ray) const
	{
		(void)ray;
		return std::nullopt;
	}

protected:
	/// Called after every change of what the object draws; any thread.
	void markChanged() { m_revision.fetch_add(1); }

private:
	const uint64_t m_serial;
	std::atomic<bool> m_visible{true};
	std::atomic<uint64_t> m_revision{0};
	mutable std::mutex m_matrixMutex;
	Eigen::Matrix4d m_matrix = Eigen::Matrix4d::Identity();
};

}  // namespace Kestrova
