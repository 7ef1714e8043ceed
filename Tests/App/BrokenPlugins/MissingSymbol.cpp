/*
 * Exports a plugin id and a valid descriptor but no kestrovaCreatePlugin, so loading it must fail
 * with "does not export".
 */
#include "Host/Plugin/PluginBase.h"

extern "C"
{
	const char* kestrovaPluginId()
	{
		return "MissingSymbol";
	}
	extern const char* const kestrovaPluginDescriptor =
		"__KESTROVA_PLUGIN_V2_MAGIC_STRING__|hostversion=4.4.5|buildflags=GLIBCXX_DEBUG:_GLIBCXX_DEBUG|pluginversion=";
}
