#pragma once

#include <string>

#include "Host/Core/Path.h"

namespace Kestrova {
namespace Testing {

/// A fresh directory under the system's temporary directory, removed with its
/// content when the object is destroyed.
class TemporaryDirectory
{
public:
	TemporaryDirectory();
	~TemporaryDirectory();
	TemporaryDirectory(const TemporaryDirectory&) = delete;
	TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

	const Filesystem::Path& path() const { return m_path; }
	/// Writes a file below the directory and returns its path.
	Filesystem::Path write(const std::string& relativePath, const std::string& content) const;

private:
	Filesystem::Path m_path;
};

}  // namespace Testing
}  // namespace Kestrova
