#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Host/Core/Path.h"

namespace Kestrova {

class ApplicationController;
class KestrovaPlugin;

/// Loads plug-in libraries through their three entry points
/// (kestrovaPluginId, kestrovaPluginDescriptor, kestrovaCreatePlugin), checks
/// their descriptor and initialises them. A library that cannot be loaded is
/// reported and skipped; the others are still loaded. Used on the main thread.
class PluginLoader
{
public:
	struct LoadedPlugin
	{
		std::string path;
		std::string id;
		void* handle = nullptr;
		KestrovaPlugin* plugin = nullptr;
		/// Data components the plug-in registered: their creators are code of
		/// the library and must go before it is unloaded.
		std::vector<std::string> componentIds;
	};

	explicit PluginLoader(ApplicationController* application, std::string hostVersion = "4.4.5");
	PluginLoader(const PluginLoader&) = delete;
	PluginLoader& operator=(const PluginLoader&) = delete;
	/// Unregisters the factories, destroys the plug-in objects and unloads the libraries.
	~PluginLoader();

	/// Loads every "*.so" of the directory in name order; returns how many loaded.
	int loadDirectory(const Filesystem::Path& directory);
	/// Loads one library; false (with a reason in errors()) when it is refused.
	bool load(const Filesystem::Path& library);

	const std::vector<LoadedPlugin>& plugins() const { return m_plugins; }
	const std::vector<std::string>& errors() const { return m_errors; }

private:
	bool refuse(void* handle, const std::string& path, const std::string& reason);

	ApplicationController* m_application;
	std::string m_hostVersion;
	std::vector<LoadedPlugin> m_plugins;
	std::vector<std::string> m_errors;
};

}  // namespace Kestrova
