/*
 * Owns a data object's components in insertion order, keyed by id. Copies clone every component,
 * and add replaces a component whose id is already present.
 */
#include "Host/Data/DataComponent.h"

#include <algorithm>

namespace Kestrova {

DataComponentList::DataComponentList(const DataComponentList& other)
{
	// The copy is deep: each component is cloned, so the two lists share nothing.
	for (const auto& c : other.m_components)
		m_components.push_back(c->clone());
}

DataComponentList& DataComponentList::operator=(const DataComponentList& other)
{
	if (this != &other)
	{
		// The clones are built first and then swapped in, so a throwing clone leaves this list
		// unchanged; the old components are destroyed with the copy.
		DataComponentList copy(other);
		m_components.swap(copy.m_components);
	}
	return *this;
}

DataComponentBase* DataComponentList::add(std::unique_ptr<DataComponentBase> component)
{
	if (!component)
		return nullptr;
	// The id is read before the component is moved away.
	const std::string id = component->id();
	for (auto& existing : m_components)
		if (existing->id() == id)
		{
			// The replacement takes the old component's position, and the old one is destroyed.
			existing = std::move(component);
			return existing.get();
		}
	m_components.push_back(std::move(component));
	return m_components.back().get();
}

DataComponentBase* DataComponentList::getById(const std::string& id) const
{
	for (const auto& c : m_components)
		if (c->id() == id)
			return c.get();
	return nullptr;
}

bool DataComponentList::remove(const std::string& id)
{
	auto it = std::find_if(m_components.begin(), m_components.end(), [&](const auto& c) { return c->id() == id; });
	if (it == m_components.end())
		return false;
	m_components.erase(it);
	return true;
}

std::vector<DataComponentBase*> DataComponentList::all() const
{
	std::vector<DataComponentBase*> result;
	// The pointers do not own anything and stay valid until the list replaces or removes their
	// component.
	for (const auto& c : m_components)
		result.push_back(c.get());
	return result;
}

}  // namespace Kestrova
