#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "Host/Core/Path.h"
#include "Tests/TestSupport/TemporaryDirectory.h"

namespace Kestrova {
namespace Testing {

/// Points the host's settings at a fresh folder while it lives. CTest runs the
/// tests of one program in parallel processes, so tests that store settings
/// need a folder of their own.
class ScopedSettingsDirectory
{
public:
	ScopedSettingsDirectory()
		: m_folder(m_temporary.path() / "config" / "kestrova")
	{
		if (const char* previous = std::getenv("KESTROVA_SETTINGS_DIR"))
			m_previous = previous;
		::setenv("KESTROVA_SETTINGS_DIR", m_folder.toString().c_str(), 1);
	}
	~ScopedSettingsDirectory()
	{
		if (m_previous)
			::setenv("KESTROVA_SETTINGS_DIR", m_previous->c_str(), 1);
		else
			::unsetenv("KESTROVA_SETTINGS_DIR");
	}
	ScopedSettingsDirectory(const ScopedSettingsDirectory&) = delete;
	ScopedSettingsDirectory& operator=(const ScopedSettingsDirectory&) = delete;

	const Filesystem::Path& folder() const { return m_folder; }

private:
	TemporaryDirectory m_temporary;
	Filesystem::Path m_folder;
	std::optional<std::string> m_previous;
};

}  // namespace Testing
}  // namespace Kestrova
