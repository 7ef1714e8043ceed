#include "Source/Common/IO.h"

#include <algorithm>
#include <filesystem>
#include <vector>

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
		Log::log(Log::Warning, "",
			"Refusing the path \"" + path + "\": it leads outside the robotics resource directory \"" + directory.toString() +
				"\"");
		return std::nullopt;
	}
	return file;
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
		[](const std::string& path) -> std::optional<ByteBuffer> {
			auto file = resourceFileOf(path);
			if (!file)
				return std::nullopt;
			return Filesystem::File(*file).readBinary();
		},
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
