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
	/// Replaces the content of a regular file (or creates one) through a temporary
	/// file in the same directory (created exclusively, under an unpredictable
	/// name, synced) renamed over it, so that a crash or a full disk leaves either
	/// the old or the new content. The file keeps its mode and, where the process
	/// may set it, its owner; a new file gets the mode the process's umask leaves.
	/// A symbolic link is followed: the file it names is replaced, the link stays.
	/// Only files are ever replaced: a character device or a FIFO is written in
	/// place (a FIFO only while a reader has it open); a folder, a block device, a
	/// socket or a link to nothing is refused. False when nothing or not all was
	/// written, with the reason in error (when given).
	bool writeAtomically(const std::string& content, std::string* error = nullptr) const;

private:
	Path m_path;
};

}  // namespace Filesystem
}  // namespace Kestrova
