/*
 * Tests the filesystem layer. Path splits and joins path text, File reads and writes whole files,
 * and Directory scans and creates folders, all within a temporary folder deleted after each test.
 * Most cases check writeAtomically. A regular file is replaced without a leftover temporary file,
 * a symbolic link is written through to its target, and a FIFO or device is written in place. A
 * folder, a dangling link or an unread FIFO is refused with a readable error. The umask is read
 * rather than changed while writing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "Host/Core/Directory.h"
#include "Host/Core/File.h"
#include "Host/Core/Path.h"
#include "Tests/TestSupport/TemporaryDirectory.h"

using namespace Kestrova;
using Filesystem::Path;

TEST(Path, Components)
{
	Path p("/a/b/mesh.tar.ply");
	EXPECT_EQ(p.filename(), "mesh.tar.ply");
	EXPECT_EQ(p.extension(), "ply");
	// Only the last dot separates the extension, so the base keeps "mesh.tar".
	EXPECT_EQ(p.fullBaseName(), "mesh.tar");
	EXPECT_EQ(p.parentPath().toString(), "/a/b");
	// A trailing slash is ignored when taking the parent.
	EXPECT_EQ(Path("/a/b/").parentPath().toString(), "/a");
	EXPECT_EQ((Path("/a") / "b" / "c").toString(), "/a/b/c");
	EXPECT_TRUE(p.isAbsolute());
	EXPECT_FALSE(Path("a/b").isAbsolute());
	EXPECT_TRUE(Path("a/b").makeAbsolute().isAbsolute());
	EXPECT_EQ(Path("/a/./b/../c").normalized().toString(), "/a/c");
	EXPECT_EQ(Path("noext").extension(), "");
}

TEST(File, ReadWriteAndMissing)
{
	Testing::TemporaryDirectory dir;
	Filesystem::File file(dir.path() / "x.bin");
	EXPECT_FALSE(file.exists());
	EXPECT_FALSE(file.readBinary().has_value());
	// The three bytes include an embedded NUL, so reading back must not stop at it.
	ASSERT_TRUE(file.writeAtomically(std::string("a\0b", 3)));
	auto bytes = file.readBinary();
	ASSERT_TRUE(bytes);
	EXPECT_EQ(bytes->size(), 3u);
	EXPECT_EQ(bytes->toString(), std::string("a\0b", 3));
	ASSERT_TRUE(file.writeAtomically("new"));
	EXPECT_EQ(*file.readText(), "new");
	// No temporary file is left behind.
	EXPECT_EQ(Filesystem::Directory(dir.path()).scan().size(), 1u);
}

namespace {

// Returns lstat's result for the path itself, not for what a link points to, and records a test
// failure if lstat fails.
struct stat statusOf(const Path& path)
{
	struct stat info
	{};
	EXPECT_EQ(::lstat(path.toString().c_str(), &info), 0) << path.toString();
	return info;
}

// Reads the whole file as bytes, empty if it cannot be opened.
std::string contentOf(const Path& path)
{
	std::ifstream in(path.toString(), std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// Only files are replaced: a device or a FIFO is the way to somewhere else and
// is written in place, anything else is refused and left as it is.
TEST(File, WritesDevicesAndFifosInPlaceAndRefusesWhatIsNoFile)
{
	Testing::TemporaryDirectory dir;
	std::string error;

	const Path fifo = dir.path() / "fifo";
	ASSERT_EQ(::mkfifo(fifo.toString().c_str(), 0600), 0);
	// With no reader open, a write to a FIFO fails instead of blocking.
	EXPECT_FALSE(Filesystem::File(fifo).writeAtomically("lost", &error));
	EXPECT_EQ(error, "it is a FIFO that nobody reads");
	// A non-blocking reader lets the following write go through without a second thread.
	const int reader = ::open(fifo.toString().c_str(), O_RDONLY | O_NONBLOCK);
	ASSERT_GE(reader, 0);
	EXPECT_TRUE(Filesystem::File(fifo).writeAtomically("through the pipe", &error)) << error;
	char received[64] = {};
	// The string "through the pipe" is 16 bytes, all delivered through the pipe.
	EXPECT_EQ(::read(reader, received, sizeof(received)), 16);
	EXPECT_STREQ(received, "through the pipe");
	::close(reader);
	// The FIFO is still a FIFO, not replaced by a regular file.
	EXPECT_TRUE(S_ISFIFO(statusOf(fifo).st_mode));

	const Path folder = dir.path() / "folder";
	ASSERT_TRUE(Filesystem::Directory(folder).create());
	EXPECT_FALSE(Filesystem::File(folder).writeAtomically("x", &error));
	EXPECT_EQ(error, "it is a folder");
	EXPECT_TRUE(S_ISDIR(statusOf(folder).st_mode));

	const Path dangling = dir.path() / "dangling";
	std::filesystem::create_symlink("nowhere", dangling.toString());
	EXPECT_FALSE(Filesystem::File(dangling).writeAtomically("x", &error));
	EXPECT_EQ(error, "it is a symbolic link to \"nowhere\", which does not exist");
	EXPECT_TRUE(S_ISLNK(statusOf(dangling).st_mode));
	// The refused write must not create the missing link target.
	EXPECT_FALSE(std::filesystem::exists((dir.path() / "nowhere").toString()));

	// The null device's numbers; making a device node needs privileges.
	const Path device = dir.path() / "null";
	// When mknod is not permitted the rest of the test is skipped, not failed.
	if (::mknod(device.toString().c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
		GTEST_SKIP() << "no privilege to make a device node: " << std::strerror(errno);
	EXPECT_TRUE(Filesystem::File(device).writeAtomically("discarded", &error)) << error;
	EXPECT_TRUE(S_ISCHR(statusOf(device).st_mode)) << "the device node is still one";
	// The node keeps its device numbers, so it was written to, not replaced.
	EXPECT_EQ(statusOf(device).st_rdev, makedev(1, 3));
}

TEST(File, ALinkIsWrittenThroughAndStays)
{
	Testing::TemporaryDirectory dir;
	const Path target = dir.write("kept/target.txt", "old");
	// A mode other than the default, to show replacement keeps the target's permission bits.
	ASSERT_EQ(::chmod(target.toString().c_str(), 0640), 0);
	const Path link = dir.path() / "link.txt";
	std::filesystem::create_symlink("kept/target.txt", link.toString());
	std::string error;
	ASSERT_TRUE(Filesystem::File(link).writeAtomically("new", &error)) << error;
	// The link itself stays a link; only the file it names is replaced.
	EXPECT_TRUE(S_ISLNK(statusOf(link).st_mode));
	EXPECT_EQ(contentOf(target), "new");
	EXPECT_EQ(statusOf(target).st_mode & 07777, 0640u);
	EXPECT_EQ(Filesystem::Directory(dir.path() / "kept").scan().size(), 1u) << "no temporary file is left";
}

// The mode of a new file comes from the umask without the umask being changed
// meanwhile: other threads' new files and folders depend on it.
TEST(File, NewFilesTakeTheUmaskWhichNeverChanges)
{
	Testing::TemporaryDirectory dir;
	// umask returns the previous mask, restored once writing is done.
	const mode_t previous = ::umask(027);
	// Reads the process umask from the Umask line of /proc/self/status as an octal number, or -1
	// when the line is absent; the mask is read without being set.
	const auto umaskNow = [] {
		std::ifstream status("/proc/self/status");
		for (std::string line; std::getline(status, line);)
			if (line.rfind("Umask:", 0) == 0)
				return std::stoi(line.substr(6), nullptr, 8);
		return -1;
	};
	std::atomic<bool> writing{true};
	std::atomic<int> otherMasks{0};
	// Polls the mask for the whole writing loop and counts any moment it is not 027.
	std::thread watcher([&] {
		while (writing.load())
			if (const int mask = umaskNow(); mask >= 0 && mask != 027)
				++otherMasks;
	});
	bool written = true;
	// The loop stops at the first failed write so that written reports it.
	for (int i = 0; i < 200 && written; ++i)
		written = Filesystem::File(dir.path() / ("file" + std::to_string(i))).writeAtomically("x");
	writing = false;
	watcher.join();
	::umask(previous);
	EXPECT_TRUE(written);
	EXPECT_EQ(otherMasks.load(), 0);
	// A new file requested with mode 0666 under umask 027 gets 0666 & ~027 = 0640.
	EXPECT_EQ(statusOf(dir.path() / "file0").st_mode & 07777, 0640u);
}

TEST(Directory, ScanSortedByName)
{
	Testing::TemporaryDirectory dir;
	dir.write("b.txt", "");
	dir.write("a.txt", "");
	dir.write("sub/c.txt", "");
	auto entries = Filesystem::Directory(dir.path()).scan();
	ASSERT_EQ(entries.size(), 3u);
	EXPECT_EQ(entries[0].filename(), "a.txt");
	// Scan lists the folder's entries, files and folders alike, not recursively, sorted by name:
	// a.txt, b.txt, sub.
	EXPECT_EQ(entries[2].filename(), "sub");
	// create makes missing parent folders too.
	EXPECT_TRUE(Filesystem::Directory(dir.path() / "new/deeper").create());
}
