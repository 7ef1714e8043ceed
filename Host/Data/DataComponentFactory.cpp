/*
 * Singleton map from component id to creator function, guarded by a mutex. Creators are copied out
 * under the lock and called outside it.
 */
#include "Host/Data/DataComponentFactory.h"

namespace Kestrova {

DataComponentFactory& DataComponentFactory::get()
{
	// Initialising a function-local static is thread-safe, so the first concurrent calls share one
	// instance.
	static DataComponentFactory instance;
	return instance;
}

void DataComponentFactory::registerComponent(const std::string& id, Creator creator)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	// A second registration of an id overwrites the first.
	m_creators[id] = std::move(creator);
}

void DataComponentFactory::unregisterComponent(const std::string& id)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	m_creators.erase(id);
}

std::unique_ptr<DataComponentBase> DataComponentFactory::create(const std::string& id) const
{
	Creator creator;
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		auto it = m_creators.find(id);
		if (it == m_creators.end())
			return nullptr;
		// Calling a copy outside the lock lets a creator use the factory itself, and an unregister
		// running meanwhile does not affect this call.
		creator = it->second;
	}
	// A registered but empty function also yields null.
	return creator ? creator() : nullptr;
}

bool DataComponentFactory::isRegistered(const std::string& id) const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_creators.count(id) > 0;
}

std::vector<std::string> DataComponentFactory::registeredIds() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	std::vector<std::string> ids;
	// std::map iterates in key order, so the ids come back sorted.
	for (const auto& entry : m_creators)
		ids.push_back(entry.first);
	return ids;
}

}  // namespace Kestrova
