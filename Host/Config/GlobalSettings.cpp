#include "Host/Config/GlobalSettings.h"

#include <cerrno>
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

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Kestrova {
namespace {

const char* const logCategory = "GlobalSettings";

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

/// Serialises the writers of one settings file across processes: an exclusive
/// lock on "<file>.lock", held while the file is read, merged and replaced, so
/// that two programs storing at once both keep their blocks.
class CrossProcessLock
{
public:
	explicit CrossProcessLock(const Filesystem::Path& file)
		: m_fd(::open((file.toString() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644))
	{
		if (m_fd < 0)
			return;
		while (::flock(m_fd, LOCK_EX) != 0)
			if (errno != EINTR)
			{
				::close(m_fd);
				m_fd = -1;
				return;
			}
	}
	~CrossProcessLock()
	{
		if (m_fd >= 0)
			::close(m_fd);
	}
	CrossProcessLock(const CrossProcessLock&) = delete;
	CrossProcessLock& operator=(const CrossProcessLock&) = delete;

	bool held() const { return m_fd >= 0; }

private:
	int m_fd;
};

/// Moves an unreadable settings file aside under a name no earlier copy has
/// (".unreadable", ".unreadable.2", ...); link() never replaces an existing
/// copy. The path of the copy, or nothing when the file could not be moved.
std::optional<std::string> moveAside(const Filesystem::Path& file)
{
	for (int attempt = 1; attempt <= 1000; ++attempt)
	{
		const std::string aside = file.toString() + ".unreadable" + (attempt == 1 ? "" : "." + std::to_string(attempt));
		if (::link(file.toString().c_str(), aside.c_str()) == 0)
		{
			if (::unlink(file.toString().c_str()) == 0)
				return aside;
			return std::nullopt;
		}
		if (errno != EEXIST)
			return std::nullopt;
	}
	return std::nullopt;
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
		Log::log(Log::Warning, logCategory,
			"Settings \"" + name + "\" are not loaded: neither KESTROVA_SETTINGS_DIR, XDG_CONFIG_HOME nor HOME is set");
		return false;
	}
	std::unique_ptr<Properties> block;
	{
		std::lock_guard<std::mutex> lock(fileMutex());
		auto stored = readStore(file);
		if (!stored)
		{
			Log::log(Log::Warning, logCategory,
				"Settings \"" + name + "\" keep their defaults: \"" + file.toString() + "\" cannot be read");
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
		Log::log(Log::Warning, logCategory,
			"Settings \"" + name + "\" are not stored: neither KESTROVA_SETTINGS_DIR, XDG_CONFIG_HOME nor HOME is set");
		return false;
	}
	auto block = std::make_unique<Properties>(name);
	source.configuration(block.get());

	std::lock_guard<std::mutex> lock(fileMutex());
	if (!Filesystem::Directory(file.parentPath()).create())
	{
		Log::log(Log::Error, logCategory,
			"Settings \"" + name + "\" are not stored: the folder \"" + file.parentPath().toString() + "\" cannot be created");
		return false;
	}
	const CrossProcessLock otherProcesses(file);
	if (!otherProcesses.held())
	{
		Log::log(Log::Error, logCategory,
			"Settings \"" + name + "\" are not stored: \"" + file.toString() + ".lock\" cannot be locked");
		return false;
	}
	auto stored = readStore(file);
	if (!stored)
	{
		// The unreadable file is kept aside rather than overwritten, so that
		// whatever it still holds can be recovered by hand.
		const std::optional<std::string> aside = moveAside(file);
		if (!aside)
		{
			Log::log(Log::Error, logCategory,
				"Settings \"" + name + "\" are not stored: \"" + file.toString() + "\" cannot be read and cannot be moved aside");
			return false;
		}
		Log::log(Log::Warning, logCategory, "The unreadable settings file was moved to \"" + *aside + "\"");
		stored = Properties();
	}
	stored->removeSubProperties(name);
	stored->addSubProperties(std::move(block));
	return PropertiesIO::saveToFile(&*stored, file);
}

}  // namespace Kestrova
