#include "Host/Config/GlobalSettings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

#include "Host/Config/Configurable.h"
#include "Host/Config/Properties.h"
#include "Host/Config/PropertiesIO.h"
#include "Host/Core/Directory.h"
#include "Host/Core/File.h"
#include "Host/Core/Log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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
/// The lock file is never opened through a symbolic link planted in its place,
/// which could make the store create or open a file elsewhere. flock needs only
/// an open descriptor, so a lock file the user may not write (left by another
/// account) is opened for reading.
class CrossProcessLock
{
public:
	explicit CrossProcessLock(const Filesystem::Path& file)
		: m_fd(openLockFile(file.toString() + ".lock"))
	{
		if (m_fd < 0)
			return;
		while (::flock(m_fd, LOCK_EX) != 0)
			if (errno != EINTR)
			{
				m_problem = std::system_category().message(errno);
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
	/// Why the lock is not held.
	const std::string& problem() const { return m_problem; }

private:
	int openLockFile(const std::string& path)
	{
		// O_NONBLOCK: a FIFO in the lock's place must not stall the store.
		const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
		int fd = ::open(path.c_str(), O_RDWR | O_CREAT | flags, 0644);
		if (fd < 0 && (errno == EACCES || errno == EROFS))
			fd = ::open(path.c_str(), O_RDONLY | flags);
		if (fd < 0)
		{
			m_problem = errno == ELOOP ? "it is a symbolic link" : std::system_category().message(errno);
			return -1;
		}
		struct stat info
		{};
		if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
		{
			m_problem = "it is not a regular file";
			::close(fd);
			return -1;
		}
		return fd;
	}

	std::string m_problem;
	int m_fd;
};

/// The file a settings file that is a symbolic link names (kept in another
/// folder, say), so that it is read, moved aside and replaced there and the link
/// stays; the path itself otherwise, also for a link to nothing (which the
/// write then refuses).
Filesystem::Path followedLink(const Filesystem::Path& file)
{
	std::error_code error;
	if (!std::filesystem::is_symlink(file.toString(), error))
		return file;
	const std::filesystem::path linked = std::filesystem::canonical(file.toString(), error);
	return error ? file : Filesystem::Path(linked.string());
}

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
			"Settings \"" + name + "\" are not stored: \"" + file.toString() +
				".lock\" cannot be locked: " + otherProcesses.problem());
		return false;
	}
	const Filesystem::Path target = followedLink(file);
	auto stored = readStore(target);
	if (!stored)
	{
		// The unreadable file is kept aside rather than overwritten, so that
		// whatever it still holds can be recovered by hand.
		const std::optional<std::string> aside = moveAside(target);
		if (!aside)
		{
			Log::log(Log::Error, logCategory,
				"Settings \"" + name + "\" are not stored: \"" + target.toString() +
					"\" cannot be read and cannot be moved aside");
			return false;
		}
		Log::log(Log::Warning, logCategory, "The unreadable settings file was moved to \"" + *aside + "\"");
		stored = Properties();
	}
	stored->removeSubProperties(name);
	stored->addSubProperties(std::move(block));
	return PropertiesIO::saveToFile(&*stored, target);
}

}  // namespace Kestrova
