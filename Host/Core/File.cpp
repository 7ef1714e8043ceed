#include "Host/Core/File.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <sys/random.h>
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

std::string systemError(const std::string& what)
{
	return what + ": " + std::system_category().message(errno);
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

std::string randomSuffix()
{
	static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
	std::array<unsigned char, 12> random{};
	if (::getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size()))
	{
		std::random_device device;
		for (auto& byte : random)
			byte = static_cast<unsigned char>(device());
	}
	std::string suffix;
	for (const unsigned char byte : random)
		suffix += letters[byte % (sizeof(letters) - 1)];
	return suffix;
}

/// Creates a new file beside the target, exclusively and under a name nobody can
/// predict, so that a link planted there cannot redirect the write. Mode 0666
/// lets the kernel apply the umask (and a folder's default permissions) as for
/// any new file, without touching the process's umask, which other threads'
/// new files depend on.
int createTemporaryBeside(const std::string& target, std::string& temporary)
{
	for (int attempt = 0; attempt < 100; ++attempt)
	{
		temporary = target + "." + randomSuffix();
		const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
		if (fd >= 0 || errno != EEXIST)
			return fd;
	}
	return -1;
}

bool fail(std::string* error, std::string reason)
{
	if (error)
		*error = std::move(reason);
	return false;
}

/// Replaces a regular file (or creates it): the old content stays until the new
/// one is complete on disk.
bool replaceFile(const std::string& target, const struct stat* existing, const std::string& content, std::string* error)
{
	std::string temporary;
	const int fd = createTemporaryBeside(target, temporary);
	if (fd < 0)
		return fail(error, systemError("cannot create a temporary file beside it"));
	std::string reason;
	if (existing)
	{
		// Keeping the owner needs privileges the process may lack: then the content
		// is still written, and owned by the process. The mode is its own to set.
		const bool ownerDiffers = existing->st_uid != ::geteuid() || existing->st_gid != ::getegid();
		const bool ownerKept = !ownerDiffers || ::fchown(fd, existing->st_uid, existing->st_gid) == 0;
		(void)ownerKept;
		if (::fchmod(fd, existing->st_mode & 07777) != 0)
			reason = systemError("cannot give the new content the file's mode");
	}
	if (reason.empty() && !writeAll(fd, content))
		reason = systemError("cannot write the new content");
	if (reason.empty() && ::fsync(fd) != 0)
		reason = systemError("cannot write the new content to disk");
	if (::close(fd) != 0 && reason.empty())
		reason = systemError("cannot write the new content to disk");
	if (reason.empty() && std::rename(temporary.c_str(), target.c_str()) != 0)
		reason = systemError("cannot replace the old content");
	if (reason.empty())
		return true;
	::unlink(temporary.c_str());
	return fail(error, reason);
}

/// Writes into a character device or a FIFO: such a file is the way to somewhere
/// else (a terminal, a pipe, the null device) and is never replaced by a copy.
bool writeInPlace(const std::string& path, const std::string& content, std::string* error)
{
	// Without a reader, opening a FIFO would wait for one; with O_NONBLOCK it fails.
	const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
	if (fd < 0)
		return fail(error, errno == ENXIO ? "it is a FIFO that nobody reads" : systemError("cannot open it for writing"));
	struct stat opened
	{};
	std::string reason;
	if (::fstat(fd, &opened) != 0 || !(S_ISCHR(opened.st_mode) || S_ISFIFO(opened.st_mode)))
		reason = "it changed while it was being opened";
	else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
		reason = systemError("cannot wait for it to take the content");
	else if (!writeAll(fd, content))
		reason = systemError("cannot write the content");
	if (::close(fd) != 0 && reason.empty())
		reason = systemError("cannot write the content");
	return reason.empty() || fail(error, reason);
}

}  // namespace

bool File::writeAtomically(const std::string& content, std::string* error) const
{
	const std::string path = m_path.toString();
	struct stat entry
	{};
	if (::lstat(path.c_str(), &entry) != 0)
	{
		if (errno != ENOENT)
			return fail(error, systemError("cannot look at it"));
		return replaceFile(path, nullptr, content, error);
	}
	struct stat file = entry;
	if (S_ISLNK(entry.st_mode) && ::stat(path.c_str(), &file) != 0)
	{
		const std::string why = errno == ENOENT ? "does not exist" : systemError("cannot be reached");
		std::error_code ignored;
		return fail(
			error, "it is a symbolic link to \"" + std::filesystem::read_symlink(path, ignored).string() + "\", which " + why);
	}
	if (S_ISCHR(file.st_mode) || S_ISFIFO(file.st_mode))
		return writeInPlace(path, content, error);
	if (S_ISDIR(file.st_mode))
		return fail(error, "it is a folder");
	if (S_ISBLK(file.st_mode))
		return fail(error, "it is a block device, whose content is never replaced");
	if (!S_ISREG(file.st_mode))
		return fail(error, "it is a socket, not a file");
	if (!S_ISLNK(entry.st_mode))
		return replaceFile(path, &file, content, error);
	// The file the link names is replaced beside itself, so that the link stays.
	std::error_code resolveError;
	const std::filesystem::path linked = std::filesystem::canonical(path, resolveError);
	if (resolveError)
		return fail(error, "cannot follow the symbolic link: " + resolveError.message());
	return replaceFile(linked.string(), &file, content, error);
}

}  // namespace Filesystem
}  // namespace Kestrova
