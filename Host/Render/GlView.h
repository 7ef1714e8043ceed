#pragma once

#include <optional>
#include <vector>

#include <Eigen/Geometry>

#include "Host/Core/NotCopyable.h"

namespace Kestrova {

class GlObject;
class InteractiveView;

namespace GL {
struct Ray;
struct ViewState;
}  // namespace GL

/// The list of GL objects a view draws, in the order they were added.
///
/// The view does not own its objects: whoever adds one removes it before
/// destroying it. Adding an object that is already in the list keeps the one
/// entry; removing one that is not there does nothing. Adding and removing ask
/// the view that shows the list for a new frame.
///
/// Threads: GUI thread (the list is read while drawing). Objects change their
/// own properties under their own rules (see GlObject).
class GlView : public Utils::NotCopyable
{
public:
	explicit GlView(InteractiveView* owner = nullptr);
	virtual ~GlView();

	/// Returns false when the object was already in the list (or is null).
	bool addObject(GlObject* object);
	/// Returns false when the object was not in the list.
	bool removeObject(GlObject* object);
	bool contains(const GlObject* object) const;
	const std::vector<GlObject*>& objects() const { return m_objects; }

	/// Draws every visible object: opaque ones in list order, then transparent
	/// ones from far to near (by the distance of their bounds' centre).
	virtual void render(GL::ViewState& viewState);

	/// The union of the bounds of the visible objects; empty when none has any.
	std::optional<Eigen::AlignedBox3d> bounds() const;

	/// The nearest visible object that the ray hits, with its distance.
	std::optional<std::pair<GlObject*, double>> pick(const GL::Ray& ray) const;

	InteractiveView* owner() const { return m_owner; }

protected:
	void requestUpdate();

private:
	InteractiveView* m_owner;
	std::vector<GlObject*> m_objects;
};

}  // namespace Kestrova
