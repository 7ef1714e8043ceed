#include "Source/Common/IO.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Host/Core/File.h"
#include "Host/Core/Log.h"
#include "Host/Core/Platform.h"
#include "Host/Core/ResourceRepository.h"
#include "Host/Core/StringUtils.h"
#include "Source/Common/PathHandlerRegistry.h"

namespace Kestrova {
namespace Robotics {
namespace IO {
namespace {

const std::string robScheme = "rob://";
const std::string robresScheme = "robres://";
const std::string embeddedRepositoryName = "RoboticsData";

/// True when path, with every symbolic link of it resolved, lies in directory
/// (also resolved): a link inside the directory cannot lead out of it.
bool isInsideDirectory(const Filesystem::Path& directory, const Filesystem::Path& path)
{
	std::error_code error;
	const std::filesystem::path root = std::filesystem::weakly_canonical(directory.toString(), error);
	if (error)
		return false;
	const std::filesystem::path candidate = std::filesystem::weakly_canonical(path.toString(), error);
	if (error)
		return false;
	const auto mismatch = std::mismatch(root.begin(), root.end(), candidate.begin(), candidate.end());
	return mismatch.first == root.end();
}

void warnLeadsOutside(const Filesystem::Path& directory, const std::string& path)
{
	Log::log(Log::Warning, "",
		"Refusing the path \"" + path + "\": it leads outside the robotics resource directory \"" + directory.toString() + "\"");
}

/// Closes a descriptor when it goes out of scope.
class OpenedFile
{
public:
	explicit OpenedFile(int fd)
		: m_fd(fd)
	{}
	~OpenedFile()
	{
		if (m_fd >= 0)
			::close(m_fd);
	}
	OpenedFile(const OpenedFile&) = delete;
	OpenedFile& operator=(const OpenedFile&) = delete;

	int fd() const { return m_fd; }

private:
	int m_fd;
};

/// Where the opened file really is (every link resolved), as the kernel knows it.
std::optional<Filesystem::Path> locationOf(const OpenedFile& file)
{
	std::error_code error;
	const std::filesystem::path location = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(file.fd()), error);
	if (error)
		return std::nullopt;
	return Filesystem::Path(location.string());
}

std::optional<ByteBuffer> readAll(const OpenedFile& file)
{
	std::string content;
	char chunk[65536];
	for (;;)
	{
		const ssize_t n = ::read(file.fd(), chunk, sizeof(chunk));
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0)
			return std::nullopt;
		if (n == 0)
			return ByteBuffer::fromString(content);
		content.append(chunk, static_cast<size_t>(n));
	}
}

}  // namespace

// A "rob://" path names a file of the installation's resource directory; one
// that climbs out of it (through "..", an absolute remainder or a symbolic link)
// could read any file the process can, so it is refused. A directory that is not
// absolute (the core library not found) would make the path depend on the
// working folder: that is refused too.
std::optional<Filesystem::Path> resourceFileIn(const Filesystem::Path& directory, const std::string& path)
{
	if (!directory.isAbsolute())
	{
		Log::log(Log::Warning, "",
			"Refusing the path \"" + path + "\": the robotics resource directory \"" + directory.toString() +
				"\" is not an absolute path (the core library's location is unknown)");
		return std::nullopt;
	}
	Filesystem::Path file = directory / Filesystem::Path(String::replaceAllCopy(path, robScheme, ""));
	if (!isInsideDirectory(directory, file))
	{
		warnLeadsOutside(directory, path);
		return std::nullopt;
	}
	return file;
}

// The check before opening keeps files outside from even being opened (a FIFO
// there could stall the read); the check of the opened file's real location
// keeps a link swapped in between check and open from leading the read out.
std::optional<ByteBuffer> readResourceFileIn(const Filesystem::Path& directory, const std::string& path)
{
	const auto file = resourceFileIn(directory, path);
	if (!file)
		return std::nullopt;
	const OpenedFile opened(::open(file->toString().c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
	struct stat info
	{};
	if (opened.fd() < 0 || ::fstat(opened.fd(), &info) != 0 || !S_ISREG(info.st_mode))
		return std::nullopt;
	const auto location = locationOf(opened);
	if (!location || !isInsideDirectory(directory, *location))
	{
		warnLeadsOutside(directory, path);
		return std::nullopt;
	}
	return readAll(opened);
}

namespace {

std::optional<Filesystem::Path> resourceFileOf(const std::string& path)
{
	return resourceFileIn(roboticResourcesPath(), path);
}

const PathHandler* chooseHandler(const std::string& path)
{
	std::vector<const PathHandler*> claimants;
	for (const auto& handler : PathHandlerRegistry::pathHandlers)
		if (handler.canHandle(path))
			claimants.push_back(&handler);
	if (claimants.empty())
		return nullptr;
	if (claimants.size() > 1 && Log::isAccepted(Log::Warning, ""))
	{
		Log::log(Log::Warning, "", "Conflicting path handlers, taking the first one");
		for (const auto* handler : claimants)
			Log::log(Log::Warning, "", handler->name);
	}
	return claimants.front();
}

}  // namespace

void registerPathHandler(const PathHandler& handler)
{
	PathHandlerRegistry::pathHandlers.push_back(handler);
}

void registerDefaultPathHandlers()
{
	registerPathHandler(PathHandler{
		"RoboticData",
		[](const std::string& path) { return String::startsWith(path, robScheme); },
		[](const std::string& path) { return resourceFileOf(path); },
		[](const std::string& path) { return readResourceFileIn(roboticResourcesPath(), path); },
	});
	registerPathHandler(PathHandler{
		"RoboticResources",
		[](const std::string& path) { return String::startsWith(path, robresScheme); },
		[](const std::string&) -> std::optional<Filesystem::Path> { return std::nullopt; },
		[](const std::string& path) {
			return Resource::query(embeddedRepositoryName, String::replaceAllCopy(path, robresScheme, ""));
		},
	});
}

std::optional<Filesystem::Path> resolvePathToFilesystem(const std::string& path)
{
	if (String::startsWith(path, ":/"))
		return std::nullopt;
	if (const PathHandler* handler = chooseHandler(path))
		return handler->resolveToFilesystem(path);
	Filesystem::Path file(path);
	if (!file.exists())
		return std::nullopt;
	return file.isAbsolute() ? file : file.makeAbsolute();
}

std::optional<ByteBuffer> readFile(const std::string& path)
{
	if (const PathHandler* handler = chooseHandler(path))
		return handler->read(path);
	Filesystem::File file{Filesystem::Path(path)};
	if (!file.exists())
		return std::nullopt;
	return file.readBinary();
}

Filesystem::Path roboticResourcesPath()
{
	static const Filesystem::Path directory =
		Platform::libraryPath("KestrovaLib").parentPath().parentPath() / "resources" / "robotics";
	return directory;
}

}  // namespace IO
}  // namespace Robotics
}  // namespace Kestrova
