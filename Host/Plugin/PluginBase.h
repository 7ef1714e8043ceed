#pragma once

#include <string>
#include <vector>

namespace Kestrova {

class AlgorithmFactory;
class AlgorithmControllerFactory;
class ApplicationController;

/// Root of every plug-in object the host creates through a plug-in's entry points.
class PluginBase
{
public:
	virtual ~PluginBase() = default;
	virtual std::string author() const = 0;
	virtual std::string description() const = 0;
	/// Ids of plug-ins that must be loaded first.
	virtual std::vector<std::string> dependencies() const { return {}; }
	virtual bool init() = 0;
};

/// A plug-in that contributes factories to the host.
class KestrovaLibPlugin : public PluginBase
{
public:
	virtual void setApplicationController(ApplicationController& controller) { m_applicationController = &controller; }
	virtual AlgorithmFactory* getAlgorithmFactory() { return nullptr; }
	virtual AlgorithmControllerFactory* getAlgorithmControllerFactory() { return nullptr; }
	virtual void* getDataAnnotationFactory() { return nullptr; }
	virtual std::string pluginName() const { return {}; }
	virtual void* getWorkspaceConversionFunctions() { return nullptr; }

	ApplicationController* applicationController() const { return m_applicationController; }

private:
	ApplicationController* m_applicationController = nullptr;
};

class KestrovaPlugin : public KestrovaLibPlugin
{};

/// Registers a plug-in's algorithm and controller factories with the host's
/// factory registry; false when the plug-in offers neither.
bool initLegacyKestrovaPlugin(KestrovaPlugin& plugin);

}  // namespace Kestrova
