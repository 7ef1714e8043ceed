/*
 * Builds a plugin library whose factory throws from the plugin's constructor. The loader must
 * catch the exception and report its message instead of letting it escape or registering anything.
 */
#include <stdexcept>

#include "Host/Plugin/PluginBase.h"

namespace {

class ThrowingPlugin : public Kestrova::KestrovaPlugin
{
public:
	// The message is what the loader test searches for in the error list of this library.
	ThrowingPlugin() { throw std::runtime_error("no licence for this plug-in"); }
	std::string author() const override { return ""; }
	std::string description() const override { return ""; }
	bool init() override { return true; }
};

}  // namespace

extern "C"
{
	const char* kestrovaPluginId()
	{
		return "Throwing";
	}
	Kestrova::KestrovaPlugin* kestrovaCreatePlugin()
	{
		// The throw happens inside this call, so the loader's call to the factory is where the
		// exception surfaces.
		return new ThrowingPlugin();
	}
	extern const char* const kestrovaPluginDescriptor =
		"__KESTROVA_PLUGIN_V2_MAGIC_STRING__|hostversion=4.4.5|buildflags=GLIBCXX_DEBUG:_GLIBCXX_DEBUG|pluginversion=";
}
