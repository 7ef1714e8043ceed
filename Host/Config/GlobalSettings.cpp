#include "Host/Config/GlobalSettings.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>

#include "Host/Config/Configurable.h"
#include "Host/Config/Properties.h"
#include "Host/Config/PropertiesIO.h"
#include "Host/Core/Directory.h"
#include "Host/Core/File.h"
#include "Host/Core/Log.h"

namespace Kestrova {
namespace {

const char* const category = "GlobalSettings";

std::mutex& fileMutex()
{
	static std::mutex mutex;
	return mutex;
}

std::optional<std::string> environment(const char* name)
{
	const char* value = std::getenv(name);
	if (!value || !*value)
		return std::nullopt;
	return std::string(value);
}

/// The stored blocks; an empty root when there is no file yet, nothing when
/// the file exists but cannot be read.
std::optional<Properties> readStore(const Filesystem::Path& file)
{
	if (!file.exists())
		return Properties();
	auto stored = PropertiesIO::loadFromFile(file);
	if (!stored)
		return std::nullopt;
	return std::move(*stored);
}

}  // namespace

Filesystem::Path GlobalSettings::settingsDirectory()
{
	if (auto directory = environment("KESTROVA_SETTINGS_DIR"))
		return Filesystem::Path(*directory);
	if (auto config = environment("XDG_CONFIG_HOME"))
		return Filesystem::Path(*config) / "kestrova";
	if (auto home = environment("HOME"))
		return Filesystem::Path(*home) / ".config" / "kestrova";
	return {};
}

Filesystem::Path GlobalSettings::settingsFile()
{
	Filesystem::Path directory = settingsDirectory();
	return directory.empty() ? Filesystem::Path() : directory / "settings.xml";
}

bool GlobalSettings::load(const std::string& name, Configurable& target)
{
	const Filesystem::Path file = settingsFile();
	if (file.empty())
	{
		Log::log(Log::Warning, category, "Settings \"" + name + "\" are not loaded: neither KESTROVA_SETTINGS_DIR, XDG_CONFIG_HOME nor HOME is set");
		return false;
	}
	std::unique_ptr<Properties> block;
	{
		std::lock_guard<std::mutex> lock(fileMutex());
		auto stored = readStore(file);
		if (!stored)
		{
			Log::log(Log::Warning, category, "Settings \"" + name + "\" keep their defaults: \"" + file.toString() + "\" cannot be read");
			return false;
		}
		if (const Properties* found = stored->subProperties(name))
			block = std::make_unique<Properties>(*found);
	}
	if (!block)
		return false;
	target.configure(block.get());
	return true;
}

bool GlobalSettings::store(const std::string& name, const Configurable& source)
{
	const Filesystem::Path file = settingsFile();
	if (file.empty())
	{
		Log::log(Log::Warning, category, "Settings \"" + name + "\" are not stored: neither KESTROVA_SETTINGS_DIR, XDG_CONFIG_HOME nor HOME is set");
		return false;
	}
	auto block = std::make_unique<Properties>(name);
	source.configuration(block.get());

	std::lock_guard<std::mutex> lock(fileMutex());
	if (!Filesystem::Directory(file.parentPath()).create())
	{
		Log::log(Log::Error, category, "Settings \"" + name + "\" are not stored: the folder \"" + file.parentPath().toString() + "\" cannot be created");
		return false;
	}
	auto stored = readStore(file);
	if (!stored)
	{
		// The unreadable file is kept aside rather than overwritten, so that
		// whatever it still holds can be recovered by hand.
		const std::string aside = file.toString() + ".unreadable";
		if (std::rename(file.toString().c_str(), aside.c_str()) == 0)
			Log::log(Log::Warning, category, "The unreadable settings file was moved to \"" + aside + "\"");
		stored = Properties();
	}
	stored->removeSubProperties(name);
	stored->addSubProperties(std::move(block));
	return PropertiesIO::saveToFile(&*stored, file);
}

}  // namespace Kestrova
