/*
 * Loads plug-in shared libraries with dlopen and checks their exported symbols and descriptor
 * against the host version. It then creates and initialises each plug-in and records it together
 * with the data components it registered. Components are tracked by comparing the
 * DataComponentFactory's ids before and after, so each failure after creation starts can
 * unregister what the plug-in added. Failures go through refuse, which records the reason in
 * m_errors, logs it and closes the library. The destructor tears plug-ins down in reverse load
 * order.
 */
#include "Host/Plugin/PluginLoader.h"

#include <dlfcn.h>

#include <algorithm>
#include <exception>

#include "Host/Algorithms/FactoryRegistry.h"
#include "Host/Core/Directory.h"
#include "Host/Core/Log.h"
#include "Host/Core/StringUtils.h"
#include "Host/Data/DataComponentFactory.h"
#include "Host/Plugin/ApplicationController.h"
#include "Host/Plugin/PluginBase.h"
#include "Host/Plugin/PluginDescriptor.h"

namespace {
const char* const logCategory = "PluginLoader";
}

namespace Kestrova {
namespace {

using IdFunction = const char* (*)();
using CreateFunction = KestrovaPlugin* (*)();

/// The host owns a plug-in's factories once the plug-in handed them out: they
/// are unregistered and destroyed after the plug-in object.
void destroyPlugin(KestrovaPlugin* plugin)
{
	if (!plugin)
		return;
	// The factories are fetched while the plug-in object still exists, since they are obtained
	// through it.
	AlgorithmFactory* algorithms = plugin->getAlgorithmFactory();
	AlgorithmControllerFactory* controllers = plugin->getAlgorithmControllerFactory();
	// Removed from the registry before any of the objects is deleted.
	FactoryRegistry::get().removeAlgorithmFactory(algorithms);
	FactoryRegistry::get().removeControllerFactory(controllers);
	delete plugin;
	delete algorithms;
	delete controllers;
}

std::vector<std::string> componentsAddedSince(const std::vector<std::string>& before)
{
	std::vector<std::string> added;
	for (const auto& id : DataComponentFactory::get().registeredIds())
		if (std::find(before.begin(), before.end(), id) == before.end())
			added.push_back(id);
	return added;
}

void forgetComponents(const std::vector<std::string>& ids)
{
	for (const auto& id : ids)
		DataComponentFactory::get().unregisterComponent(id);
}

}  // namespace

PluginLoader::PluginLoader(ApplicationController* application, std::string hostVersion)
	: m_application(application)
	, m_hostVersion(std::move(hostVersion))
{}

PluginLoader::~PluginLoader()
{
	// Reverse order: a plug-in loaded later is destroyed before the ones loaded ahead of it.
	for (auto it = m_plugins.rbegin(); it != m_plugins.rend(); ++it)
	{
		destroyPlugin(it->plugin);
		// Plug-in, factories and components go before dlclose, since their code lives in the
		// library.
		forgetComponents(it->componentIds);
		::dlclose(it->handle);
	}
}

int PluginLoader::loadDirectory(const Filesystem::Path& directory)
{
	int loaded = 0;
	if (!directory.isDirectory())
	{
		m_errors.push_back("Plug-in directory " + directory.toString() + " does not exist");
		Log::log(Log::Error, logCategory, m_errors.back());
		return 0;
	}
	// Only names ending in ".so" are tried; only successful loads are counted.
	for (const auto& path : Filesystem::Directory(directory).scan())
		if (String::endsWith(path.filename(), ".so") && load(path))
			++loaded;
	return loaded;
}

bool PluginLoader::refuse(void* handle, const std::string& path, const std::string& reason)
{
	m_errors.push_back("Plug-in " + path + " not loaded: " + reason);
	Log::log(Log::Error, logCategory, m_errors.back());
	if (handle)
		::dlclose(handle);
	return false;
}

bool PluginLoader::load(const Filesystem::Path& library)
{
	const std::string path = library.toString();
	// RTLD_NOW resolves every symbol at open, so a missing one fails here; RTLD_LOCAL keeps each
	// plug-in's symbols out of the global scope.
	void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
	if (!handle)
	{
		const char* reason = ::dlerror();
		return refuse(nullptr, path, reason ? reason : "dlopen failed");
	}
	auto idFunction = reinterpret_cast<IdFunction>(::dlsym(handle, "kestrovaPluginId"));
	auto createFunction = reinterpret_cast<CreateFunction>(::dlsym(handle, "kestrovaCreatePlugin"));
	// The descriptor is a data symbol, a pointer to the text; a null text is refused.
	auto descriptorSymbol = static_cast<const char* const*>(::dlsym(handle, "kestrovaPluginDescriptor"));
	if (!idFunction || !createFunction || !descriptorSymbol || !*descriptorSymbol)
		return refuse(handle, path, "it does not export kestrovaPluginId, kestrovaCreatePlugin and kestrovaPluginDescriptor");

	auto descriptor = PluginDescriptor::parse(*descriptorSymbol);
	if (!descriptor)
		return refuse(handle, path, "its descriptor does not start with the plug-in magic string");
	std::string incompatibility = descriptor->incompatibilityWith(m_hostVersion);
	if (!incompatibility.empty())
		return refuse(handle, path, incompatibility);

	// Snapshot taken before creation, so the ids that creation and init add can be told apart.
	const std::vector<std::string> componentsBefore = DataComponentFactory::get().registeredIds();
	KestrovaPlugin* plugin = nullptr;
	try
	{
		plugin = createFunction();
	}
	catch (const std::exception& e)
	{
		// Components registered before the throw are unregistered before the library is closed.
		forgetComponents(componentsAddedSince(componentsBefore));
		return refuse(handle, path, std::string("creating the plug-in failed: ") + e.what());
	}
	catch (...)
	{
		forgetComponents(componentsAddedSince(componentsBefore));
		return refuse(handle, path, "creating the plug-in failed with an unknown exception");
	}
	if (!plugin)
		return refuse(handle, path, "kestrovaCreatePlugin returned no plug-in");

	// Set before init, so init can already use the application.
	if (m_application)
		plugin->setApplicationController(*m_application);
	bool initialised = false;
	try
	{
		initialised = plugin->init();
	}
	catch (const std::exception& e)
	{
		// An exception from init counts as a failed initialisation.
		Log::log(Log::Error, logCategory, "Initialising plug-in " + path + " failed: " + e.what());
	}
	if (!initialised)
	{
		// Unregisters and deletes any factories init may have handed out, before the components
		// and the library go.
		destroyPlugin(plugin);
		forgetComponents(componentsAddedSince(componentsBefore));
		return refuse(handle, path, "its initialisation failed");
	}
	// The id is asked for only once every check has passed; the component list is taken again so
	// it includes those registered by init.
	m_plugins.push_back(LoadedPlugin{path, idFunction(), handle, plugin, componentsAddedSince(componentsBefore)});
	Log::log(Log::Info, logCategory, "Loaded plug-in '" + m_plugins.back().id + "' from " + path);
	return true;
}

}  // namespace Kestrova
