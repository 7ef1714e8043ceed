#pragma once

#include <optional>
#include <string>

#include "Host/Core/ByteBuffer.h"
#include "Host/Core/Path.h"
#include "Source/Common/PathHandler.h"

namespace Kestrova {
namespace Robotics {
namespace IO {

/// Appends a copy of the handler to the library's list. Only during the plug-in's
/// initialisation: lookups read the list without a lock.
void registerPathHandler(const PathHandler& handler);

/// Registers "RoboticData" for "rob://" paths (files below roboticResourcesPath())
/// and "RoboticResources" for "robres://" paths (the embedded repository
/// "RoboticsData"), in this order.
void registerDefaultPathHandlers();

/// The file behind a path: the answer of the first handler that claims it, else
/// the path itself made absolute when it exists. Paths into the application's
/// compiled-in resources (":/...") have no file.
std::optional<Filesystem::Path> resolvePathToFilesystem(const std::string& path);
/// The file a "rob://" path names below directory, or nothing (with a warning)
/// when directory is not absolute or the path leads out of it, symbolic links
/// resolved.
/// The path is checked before it is returned: a caller that opens it later reads
/// whatever it names then. readFile checks the file it opened.
std::optional<Filesystem::Path> resourceFileIn(const Filesystem::Path& directory, const std::string& path);
/// The bytes of the file a "rob://" path names below directory; nothing, with the
/// same warning as resourceFileIn, when the file that was opened (every link
/// resolved) lies outside the directory, and nothing when it is missing or is
/// no regular file.
std::optional<ByteBuffer> readResourceFileIn(const Filesystem::Path& directory, const std::string& path);

/// The bytes behind a path: the answer of the first handler that claims it, else
/// the content of the file at that path when it exists.
std::optional<ByteBuffer> readFile(const std::string& path);

/// The robotics resource directory: the host core library's path without its last
/// two components, followed by "resources/robotics". Computed once per process.
Filesystem::Path roboticResourcesPath();

}  // namespace IO
}  // namespace Robotics
}  // namespace Kestrova
