#include "Host/Core/File.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Kestrova {
namespace Filesystem {

std::optional<ByteBuffer> File::readBinary() const
{
	auto text = readText();
	if (!text)
		return std::nullopt;
	return ByteBuffer::fromString(*text);
}

std::optional<std::string> File::readText() const
{
	if (!m_path.isFile())
		return std::nullopt;
	std::ifstream in(m_path.toString(), std::ios::binary);
	if (!in)
		return std::nullopt;
	std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	if (in.bad())
		return std::nullopt;
	return content;
}

namespace {

/// The mode a new file gets from open(..., 0666) under the process's umask.
mode_t modeForNewFile()
{
	const mode_t mask = ::umask(0);
	::umask(mask);
	return 0666 & ~mask;
}

bool writeAll(int fd, const std::string& content)
{
	size_t written = 0;
	while (written < content.size())
	{
		const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return false;
		written += static_cast<size_t>(n);
	}
	return true;
}

}  // namespace

bool File::writeAtomically(const std::string& content) const
{
	const std::string target = m_path.toString();
	// mkstemp creates the temporary exclusively under a name nobody can predict,
	// so a link planted beside the target cannot redirect the write.
	std::string temporary = target + ".XXXXXX";
	const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
	if (fd < 0)
		return false;
	struct stat existing;
	const mode_t mode = ::stat(target.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : modeForNewFile();
	bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, content) && ::fsync(fd) == 0;
	ok = (::close(fd) == 0) && ok;
	if (!ok || std::rename(temporary.c_str(), target.c_str()) != 0)
	{
		::unlink(temporary.c_str());
		return false;
	}
	return true;
}

}  // namespace Filesystem
}  // namespace Kestrova
