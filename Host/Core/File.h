#pragma once

#include <optional>
#include <string>

#include "Host/Core/ByteBuffer.h"
#include "Host/Core/Path.h"

namespace Kestrova {
namespace Filesystem {

class File
{
public:
	explicit File(Path path)
		: m_path(std::move(path))
	{}

	const Path& path() const { return m_path; }
	std::string name() const { return m_path.filename(); }
	bool exists() const { return m_path.isFile(); }

	/// The whole file, or nothing when it cannot be opened or read.
	std::optional<ByteBuffer> readBinary() const;
	std::optional<std::string> readText() const;
	/// Writes through a temporary file in the same directory (created exclusively,
	/// under an unpredictable name, synced) and renames it over the target, so that
	/// a crash or a full disk leaves either the old or the new content. The file
	/// keeps the mode it had.
	bool writeAtomically(const std::string& content) const;

private:
	Path m_path;
};

}  // namespace Filesystem
}  // namespace Kestrova
