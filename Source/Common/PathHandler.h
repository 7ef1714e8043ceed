#pragma once

#include <functional>
#include <optional>
#include <string>

#include "Host/Core/ByteBuffer.h"
#include "Host/Core/Path.h"

namespace Kestrova {
namespace Robotics {
namespace IO {

/// One way of reaching files by path: which paths it claims, the file behind a
/// claimed path (if there is one) and its bytes. All three functions must be set.
struct PathHandler
{
	/// Shown when several handlers claim the same path.
	std::string name;
	std::function<bool(const std::string&)> canHandle;
	std::function<std::optional<Filesystem::Path>(const std::string&)> resolveToFilesystem;
	std::function<std::optional<ByteBuffer>(const std::string&)> read;
};

}  // namespace IO
}  // namespace Robotics
}  // namespace Kestrova
