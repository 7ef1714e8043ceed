#include "Source/Common/IO.h"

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

bool isInsideDirectory(const Filesystem::Path& directory, const Filesystem::Path& path)
{
	std::string root = directory.normalized().toString();
	while (root.size() > 1 && root.back() == '/')
		root.pop_back();
	std::string candidate = path.normalized().toString();
	while (candidate.size() > 1 && candidate.back() == '/')
		candidate.pop_back();
	if (root.empty() || root == ".")
		return !candidate.empty() && !String::startsWith(candidate, "/") && candidate != ".." && !String::startsWith(candidate, "../");
	return candidate == root || String::startsWith(candidate, root == "/" ? root : root + "/");
}

// A "rob://" path names a file of the installation's resource directory; one
// that climbs out of it (through ".." or an absolute remainder) could read any
// file the process can, so it is refused.
std::optional<Filesystem::Path> resourceFileOf(const std::string& path)
{
	Filesystem::Path directory = roboticResourcesPath();
	Filesystem::Path file = directory / Filesystem::Path(String::replaceAllCopy(path, robScheme, ""));
	if (!isInsideDirectory(directory, file))
	{
		Log::log(Log::Warning, "",
				 "Refusing the path \"" + path + "\": it leads outside the robotics resource directory \"" + directory.toString() + "\"");
		return std::nullopt;
	}
	return file;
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

void registerPathHandler(const PathHandler& handler) { PathHandlerRegistry::pathHandlers.push_back(handler); }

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
