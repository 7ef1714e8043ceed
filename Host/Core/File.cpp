#include "Host/Core/File.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include <fcntl.h>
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

bool File::writeAtomically(const std::string& content) const
{
	std::string temporary = m_path.toString() + ".tmp." + std::to_string(::getpid());
	int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
	if (fd < 0)
		return false;
	size_t written = 0;
	while (written < content.size())
	{
		ssize_t n = ::write(fd, content.data() + written, content.size() - written);
		if (n <= 0)
		{
			::close(fd);
			::unlink(temporary.c_str());
			return false;
		}
		written += static_cast<size_t>(n);
	}
	bool ok = ::fsync(fd) == 0;
	ok = (::close(fd) == 0) && ok;
	if (!ok || std::rename(temporary.c_str(), m_path.toString().c_str()) != 0)
	{
		::unlink(temporary.c_str());
		return false;
	}
	return true;
}

}  // namespace Filesystem
}  // namespace Kestrova
