#pragma once

#include <ostream>
#include <string>

namespace Kestrova {
namespace Filesystem {

/// A file-system path held as text; queries go to the file system at call time.
class Path
{
public:
	Path() = default;
	Path(std::string path);
	Path(const char* path);

	const std::string& toString() const { return m_path; }
	operator std::string() const { return m_path; }
	bool empty() const { return m_path.empty(); }

	bool exists() const;
	bool isFile() const;
	bool isDirectory() const;
	bool isAbsolute() const;

	/// This path made absolute against the process's current directory, normalised.
	Path makeAbsolute() const;
	/// The lexically normal form ("a/./b/../c" becomes "a/c").
	Path normalized() const;
	Path parentPath() const;
	/// The last component ("dir/mesh.ply" gives "mesh.ply").
	std::string filename() const;
	/// The last component without its extension ("dir/mesh.tar.gz" gives "mesh.tar").
	std::string fullBaseName() const;
	/// The text after the last dot of the file name, without the dot ("" when none).
	std::string extension() const;

	Path operator/(const Path& other) const;
	bool operator==(const Path& other) const { return m_path == other.m_path; }
	bool operator!=(const Path& other) const { return m_path != other.m_path; }
	bool operator<(const Path& other) const { return m_path < other.m_path; }

private:
	std::string m_path;
};

std::ostream& operator<<(std::ostream& out, const Path& path);

}  // namespace Filesystem
}  // namespace Kestrova
