#pragma once

#include <vector>

#include "Host/Core/Path.h"

namespace Kestrova {
namespace Filesystem {

class Directory
{
public:
	enum SortOption
	{
		Unsorted = 0,
		ByName = 1
	};

	explicit Directory(Path path)
		: m_path(std::move(path))
	{}

	const Path& path() const { return m_path; }
	bool exists() const { return m_path.isDirectory(); }
	/// Creates the directory and its missing parents; true when it exists afterwards.
	bool create() const;
	/// The entries of the directory (files and folders), empty when it cannot be read.
	std::vector<Path> scan(int sortOption = ByName) const;

private:
	Path m_path;
};

}  // namespace Filesystem
}  // namespace Kestrova
