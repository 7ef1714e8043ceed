/*
 * Keeps an ordered list of GL objects it does not own and runs drawing, bounds and picking over
 * the visible ones. render draws an opaque pass in list order, then a transparent pass sorted far
 * to near. It sets viewState.pass so each object can skip the pass it does not belong to. Adding
 * or removing forwards a redraw request to the owner when there is one.
 */
#include "Host/Render/GlView.h"

#include <algorithm>

#include "Host/Render/GlObject.h"
#include "Host/Render/InteractiveView.h"
#include "Host/Render/ViewState.h"

namespace Kestrova {

GlView::GlView(InteractiveView* owner)
	: m_owner(owner)
{}

GlView::~GlView() = default;

bool GlView::addObject(GlObject* object)
{
	if (!object || contains(object))
		return false;
	m_objects.push_back(object);
	requestUpdate();
	return true;
}

bool GlView::removeObject(GlObject* object)
{
	auto it = std::find(m_objects.begin(), m_objects.end(), object);
	if (it == m_objects.end())
		return false;
	m_objects.erase(it);
	requestUpdate();
	return true;
}

bool GlView::contains(const GlObject* object) const
{
	return std::find(m_objects.begin(), m_objects.end(), object) != m_objects.end();
}

void GlView::render(GL::ViewState& viewState)
{
	std::vector<std::pair<double, GlObject*>> transparent;
	viewState.pass = GL::ViewState::Pass::Opaque;
	for (GlObject* object : m_objects)
	{
		if (!object->isVisible())
			continue;
		if (object->isTransparent())
		{
			auto box = object->bounds();
			// Objects without bounds get distance 0 and so draw last among the transparent ones.
			double distance = box ? (box->center() - viewState.cameraPosition).norm() : 0.0;
			transparent.emplace_back(distance, object);
			continue;
		}
		object->draw3D(viewState);
	}
	// Largest distance first for back-to-front blending; stable_sort keeps list order among equal
	// distances.
	std::stable_sort(transparent.begin(), transparent.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
	viewState.pass = GL::ViewState::Pass::Transparent;
	for (auto& [distance, object] : transparent)
		object->draw3D(viewState);
	// Reset so the state is left in the opaque pass for whoever uses it next.
	viewState.pass = GL::ViewState::Pass::Opaque;
}

std::optional<Eigen::AlignedBox3d> GlView::bounds() const
{
	std::optional<Eigen::AlignedBox3d> all;
	for (GlObject* object : m_objects)
	{
		if (!object->isVisible())
			continue;
		// Absent or empty boxes add nothing; the result stays nullopt when no visible object has
		// one.
		if (auto box = object->bounds(); box && !box->isEmpty())
			all = all ? all->merged(*box) : *box;
	}
	return all;
}

std::optional<std::pair<GlObject*, double>> GlView::pick(const GL::Ray& ray) const
{
	std::optional<std::pair<GlObject*, double>> nearest;
	for (GlObject* object : m_objects)
	{
		if (!object->isVisible())
			continue;
		// Strictly smaller: on a tie, the object earlier in the list keeps the hit.
		if (auto distance = object->pick(ray); distance && (!nearest || *distance < nearest->second))
			nearest = std::make_pair(object, *distance);
	}
	return nearest;
}

void GlView::requestUpdate()
{
	// Without an owner (null by default), changes are not announced.
	if (m_owner)
		m_owner->requestUpdate();
}

}  // namespace Kestrova
