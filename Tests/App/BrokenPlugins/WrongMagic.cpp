/*
 * Its descriptor lacks the expected magic string, so the loader must refuse it before calling the
 * factory, which returns null.
 */
#include "Host/Plugin/PluginBase.h"

extern "C"
{
	const char* kestrovaPluginId()
	{
		return "WrongMagic";
	}
	Kestrova::KestrovaPlugin* kestrovaCreatePlugin()
	{
		return nullptr;
	}
	extern const char* const kestrovaPluginDescriptor = "__NOT_THE_MAGIC__|hostversion=4.4.5|buildflags=|pluginversion=";
}
