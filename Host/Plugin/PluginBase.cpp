/*
 * Hands a plug-in's non-null algorithm and controller factories to the global FactoryRegistry, and
 * returns true when at least one was offered.
 */
#include "Host/Plugin/PluginBase.h"

#include "Host/Algorithms/FactoryRegistry.h"

namespace Kestrova {

bool initLegacyKestrovaPlugin(KestrovaPlugin& plugin)
{
	AlgorithmFactory* algorithms = plugin.getAlgorithmFactory();
	AlgorithmControllerFactory* controllers = plugin.getAlgorithmControllerFactory();
	if (algorithms)
		FactoryRegistry::get().addAlgorithmFactory(algorithms);
	if (controllers)
		FactoryRegistry::get().addControllerFactory(controllers);
	return algorithms || controllers;
}

}  // namespace Kestrova
