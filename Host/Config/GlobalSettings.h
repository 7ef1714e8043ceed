#pragma once

#include <string>
#include <typeinfo>

#include "Host/Core/Path.h"
#include "Host/Core/Platform.h"

namespace Kestrova {

class Configurable;

/// Settings that persist across runs: one block per settings name in the file
/// "settings.xml" of the settings directory. The directory is
/// $KESTROVA_SETTINGS_DIR, else $XDG_CONFIG_HOME/kestrova, else
/// $HOME/.config/kestrova, looked up at each call. Every load reads the file and
/// every store rewrites it atomically, so separate objects, later runs and
/// other processes see what was stored last.
///
/// Thread safety: load and store may be called from any thread; a process-wide
/// mutex serialises the file accesses. The Configurable is read (store) or
/// configured (load) outside that lock, on the calling thread.
class GlobalSettings
{
public:
	/// The block name of a settings type: its readable, fully qualified name
	/// ("Kestrova::Robotics::RoboticsPluginSettings"), or the raw type name when
	/// the platform cannot produce one.
	template <typename T>
	static std::string settingsName()
	{
		return Platform::demangleTypeName(typeid(T));
	}

	/// Configures the target from the stored block of that name; values not
	/// stored keep theirs. False when nothing is stored under the name or the
	/// file cannot be read (logged).
	static bool load(const std::string& name, Configurable& target);
	/// Replaces the stored block of that name by the source's configuration;
	/// the other blocks stay. False when the file cannot be written (logged).
	static bool store(const std::string& name, const Configurable& source);

	static Filesystem::Path settingsDirectory();
	static Filesystem::Path settingsFile();
};

}  // namespace Kestrova
