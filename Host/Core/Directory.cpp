/*
 * create makes the directory and its missing parents, judging success only by whether a directory
 * exists afterwards. scan lists the entries, stopping at the first iteration error, and sorts them
 * with Path's ordering when asked.
 */
#include "Host/Core/Directory.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace Kestrova {
namespace Filesystem {

bool Directory::create() const
{
	std::error_code ec;
	// The error is ignored because an existing directory also counts as success.
	fs::create_directories(m_path.toString(), ec);
	return m_path.isDirectory();
}

std::vector<Path> Directory::scan(int sortOption) const
{
	std::vector<Path> entries;
	std::error_code ec;
	// On an error, the entries read so far are kept.
	for (fs::directory_iterator it(m_path.toString(), ec), end; !ec && it != end; it.increment(ec))
		entries.emplace_back(it->path().string());
	if (sortOption == ByName)
		std::sort(entries.begin(), entries.end());
	return entries;
}

}  // namespace Filesystem
}  // namespace Kestrova
