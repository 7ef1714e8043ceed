#include "Host/Plugin/PluginLoader.h"

#include <dlfcn.h>

#include <exception>

#include "Host/Algorithms/FactoryRegistry.h"
#include "Host/Core/Directory.h"
#include "Host/Core/Log.h"
#include "Host/Core/StringUtils.h"
#include "Host/Plugin/ApplicationController.h"
#include "Host/Plugin/PluginBase.h"
#include "Host/Plugin/PluginDescriptor.h"

namespace Kestrova {
namespace {

using IdFunction = const char* (*)();
using CreateFunction = KestrovaPlugin* (*)();

}  // namespace

PluginLoader::PluginLoader(ApplicationController* application, std::string hostVersion)
	: m_application(application)
	, m_hostVersion(std::move(hostVersion))
{
}

PluginLoader::~PluginLoader()
{
	for (auto it = m_plugins.rbegin(); it != m_plugins.rend(); ++it)
	{
		if (it->plugin)
		{
			FactoryRegistry::get().removeAlgorithmFactory(it->plugin->getAlgorithmFactory());
			FactoryRegistry::get().removeControllerFactory(it->plugin->getAlgorithmControllerFactory());
			delete it->plugin;
		}
		::dlclose(it->handle);
	}
}

int PluginLoader::loadDirectory(const Filesystem::Path& directory)
{
	int loaded = 0;
	if (!directory.isDirectory())
	{
		m_errors.push_back("Plug-in directory " + directory.toString() + " does not exist");
		Log::log(Log::Error, "PluginLoader", m_errors.back());
		return 0;
	}
	for (const auto& path : Filesystem::Directory(directory).scan())
		if (String::endsWith(path.filename(), ".so") && load(path))
			++loaded;
	return loaded;
}

bool PluginLoader::refuse(void* handle, const std::string& path, const std::string& reason)
{
	m_errors.push_back("Plug-in " + path + " not loaded: " + reason);
	Log::log(Log::Error, "PluginLoader", m_errors.back());
	if (handle)
		::dlclose(handle);
	return false;
}

bool PluginLoader::load(const Filesystem::Path& library)
{
	const std::string path = library.toString();
	void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
	if (!handle)
	{
		const char* reason = ::dlerror();
		return refuse(nullptr, path, reason ? reason : "dlopen failed");
	}
	auto idFunction = reinterpret_cast<IdFunction>(::dlsym(handle, "kestrovaPluginId"));
	auto createFunction = reinterpret_cast<CreateFunction>(::dlsym(handle, "kestrovaCreatePlugin"));
	auto descriptorSymbol = static_cast<const char* const*>(::dlsym(handle, "kestrovaPluginDescriptor"));
	if (!idFunction || !createFunction || !descriptorSymbol || !*descriptorSymbol)
		return refuse(handle, path, "it does not export kestrovaPluginId, kestrovaCreatePlugin and kestrovaPluginDescriptor");

	auto descriptor = PluginDescriptor::parse(*descriptorSymbol);
	if (!descriptor)
		return refuse(handle, path, "its descriptor does not start with the plug-in magic string");
	std::string incompatibility = descriptor->incompatibilityWith(m_hostVersion);
	if (!incompatibility.empty())
		return refuse(handle, path, incompatibility);

	KestrovaPlugin* plugin = nullptr;
	try
	{
		plugin = createFunction();
	}
	catch (const std::exception& e)
	{
		return refuse(handle, path, std::string("creating the plug-in failed: ") + e.what());
	}
	catch (...)
	{
		return refuse(handle, path, "creating the plug-in failed with an unknown exception");
	}
	if (!plugin)
		return refuse(handle, path, "kestrovaCreatePlugin returned no plug-in");

	if (m_application)
		plugin->setApplicationController(*m_application);
	bool initialised = false;
	try
	{
		initialised = plugin->init();
	}
	catch (const std::exception& e)
	{
		Log::log(Log::Error, "PluginLoader", "Initialising plug-in " + path + " failed: " + e.what());
	}
	if (!initialised)
	{
		FactoryRegistry::get().removeAlgorithmFactory(plugin->getAlgorithmFactory());
		FactoryRegistry::get().removeControllerFactory(plugin->getAlgorithmControllerFactory());
		delete plugin;
		return refuse(handle, path, "its initialisation failed");
	}
	m_plugins.push_back(LoadedPlugin{path, idFunction(), handle, plugin});
	Log::log(Log::Info, "PluginLoader", "Loaded plug-in '" + m_plugins.back().id + "' from " + path);
	return true;
}

}  // namespace Kestrova
