/*
 * Makes a uniquely named directory with mkdtemp, writes files below it on request, and removes it
 * recursively on destruction.
 */
#include "Tests/TestSupport/TemporaryDirectory.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace Kestrova {
namespace Testing {

TemporaryDirectory::TemporaryDirectory()
{
	// mkdtemp replaces the trailing XXXXXX in place, so the pattern string ends up holding the
	// final path.
	std::string pattern = (std::filesystem::temp_directory_path() / "kestrova-test-XXXXXX").string();
	if (!::mkdtemp(pattern.data()))
		throw std::runtime_error("cannot create a temporary directory from " + pattern);
	m_path = Filesystem::Path(pattern);
}

TemporaryDirectory::~TemporaryDirectory()
{
	std::error_code ec;
	// The error_code form keeps the destructor from throwing.
	std::filesystem::remove_all(m_path.toString(), ec);
}

Filesystem::Path TemporaryDirectory::write(const std::string& relativePath, const std::string& content) const
{
	std::filesystem::path file = std::filesystem::path(m_path.toString()) / relativePath;
	// Creates missing parents, so the relative path may name subfolders.
	std::filesystem::create_directories(file.parent_path());
	std::ofstream out(file, std::ios::binary);
	out << content;
	return Filesystem::Path(file.string());
}

}  // namespace Testing
}  // namespace Kestrova
