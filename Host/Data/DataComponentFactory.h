#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Host/Data/DataComponent.h"

namespace Kestrova {

/// Process-wide registry that makes data components by id (used when data
/// files are read back). Plug-ins register their component kinds at load time.
class DataComponentFactory
{
public:
	using Creator = std::function<std::unique_ptr<DataComponentBase>()>;

	static DataComponentFactory& get();

	/// Registers (or replaces) the creator of a component id.
	void registerComponent(const std::string& id, Creator creator);
	/// Forgets the creator; the host calls it for the components of a plug-in it unloads.
	void unregisterComponent(const std::string& id);
	/// A new component of that id, or null when the id is unknown.
	std::unique_ptr<DataComponentBase> create(const std::string& id) const;
	bool isRegistered(const std::string& id) const;
	std::vector<std::string> registeredIds() const;

private:
	DataComponentFactory() = default;

	mutable std::mutex m_mutex;
	std::map<std::string, Creator> m_creators;
};

}  // namespace Kestrova
