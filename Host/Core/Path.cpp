/*
 * Wraps a path string and answers file-system questions through std::filesystem at the moment of
 * each call. Queries use the error_code overloads, so a failing file system gives false instead of
 * an exception. Path-building methods return new Path values and never change this one.
 */
#include "Host/Core/Path.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace Kestrova {
namespace Filesystem {

Path::Path(std::string path)
	: m_path(std::move(path))
{}

Path::Path(const char* path)
	: m_path(path ? path : "")
{}

bool Path::exists() const
{
	// An empty path is false without asking the file system; an error such as a denied permission
	// also reads as false.
	std::error_code ec;
	return !m_path.empty() && fs::exists(m_path, ec);
}

bool Path::isFile() const
{
	std::error_code ec;
	return !m_path.empty() && fs::is_regular_file(m_path, ec);
}

bool Path::isDirectory() const
{
	std::error_code ec;
	return !m_path.empty() && fs::is_directory(m_path, ec);
}

bool Path::isAbsolute() const
{
	return fs::path(m_path).is_absolute();
}

Path Path::makeAbsolute() const
{
	std::error_code ec;
	fs::path absolute = fs::absolute(m_path, ec);
	// When the current directory cannot be read, the path comes back unchanged, which may still be
	// relative.
	if (ec)
		return *this;
	return Path(absolute.lexically_normal().string());
}

Path Path::normalized() const
{
	return Path(fs::path(m_path).lexically_normal().string());
}

Path Path::parentPath() const
{
	std::string text = m_path;
	// Trailing slashes are stripped first, because std::filesystem treats "a/b/" as having parent
	// "a/b"; stripped, it gives "a". Keeping one character leaves "/" as "/".
	while (text.size() > 1 && text.back() == '/')
		text.pop_back();
	return Path(fs::path(text).parent_path().string());
}

std::string Path::filename() const
{
	return fs::path(m_path).filename().string();
}

std::string Path::fullBaseName() const
{
	std::string name = filename();
	size_t dot = name.rfind('.');
	// A dot at position 0 marks a hidden file, not an extension, so ".bashrc" keeps its whole name
	// here and has an empty extension below.
	return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string Path::extension() const
{
	std::string name = filename();
	size_t dot = name.rfind('.');
	return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

Path Path::operator/(const Path& other) const
{
	// An empty left side returns the right side untouched. Otherwise std::filesystem joins them,
	// and an absolute right side replaces the left.
	if (m_path.empty())
		return other;
	return Path((fs::path(m_path) / fs::path(other.m_path)).string());
}

std::ostream& operator<<(std::ostream& out, const Path& path)
{
	return out << path.toString();
}

}  // namespace Filesystem
}  // namespace Kestrova
