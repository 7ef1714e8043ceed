/*
 * Exercises reading and writing pose sequences as text files: each pose is one line of sixteen
 * numbers, a 4x4 matrix row by row, optionally led by a time stamp, and '#' lines and blank lines
 * are skipped. The tests round-trip a file through write and read, check that malformed lines, a
 * missing path and a directory are refused with an error naming the path and line, and check that
 * a failed write leaves the old file and its mode in place. Each test writes its own files under
 * the gtest temporary directory and removes them.
 */
#include <gtest/gtest.h>

#include "Host/Data/TrackingSequence.h"
#include "Host/Data/TrackingSequenceFile.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace Kestrova;

namespace {

std::string temporaryFile(const std::string& name, const std::string& text)
{
	const std::string path = ::testing::TempDir() + name;
	// The unnamed ofstream is flushed and closed at the end of this statement, so the file is
	// complete before the path is returned.
	std::ofstream(path) << text;
	return path;
}

}  // namespace

TEST(TrackingSequenceFileTest, ReadsPosesWithAndWithoutTimeStamps)
{
	const std::string path = temporaryFile("probe.txt",
		"# recorded sweep\n"
		"1 0 0 10  0 1 0 20  0 0 1 30  0 0 0 1\n"
		"\n"
		"250.5  0 -1 0 1  1 0 0 2  0 0 1 3  0 0 0 1\n");
	std::string error;
	const auto sequence = TrackingSequenceFile::read(path, error);
	ASSERT_TRUE(sequence) << error;
	// The name comes from the file name without its extension: probe.txt gives probe.
	EXPECT_EQ(sequence->name(), "probe");
	ASSERT_EQ(sequence->size(), 2);
	// Sixteen numbers fill the matrix row by row, so the fourth number of each row lands in column
	// 3: 10, 20, 30, 1.
	EXPECT_EQ(sequence->matrix(0).col(3), Eigen::Vector4d(10, 20, 30, 1));
	EXPECT_EQ(sequence->matrix(1)(1, 0), 1.0);
	// The second pose line has seventeen numbers; the leading one is taken as the time stamp.
	EXPECT_EQ(sequence->timestamp(1), 250.5);

	const std::string copyPath = ::testing::TempDir() + "probe-copy.txt";
	ASSERT_TRUE(TrackingSequenceFile::write(*sequence, copyPath, error)) << error;
	const auto copy = TrackingSequenceFile::read(copyPath, error);
	ASSERT_TRUE(copy) << error;
	ASSERT_EQ(copy->size(), 2);
	EXPECT_EQ(copy->matrix(1), sequence->matrix(1));
	EXPECT_EQ(copy->timestamp(1), 250.5);
	std::remove(path.c_str());
	std::remove(copyPath.c_str());
}

TEST(TrackingSequenceFileTest, RefusesMalformedLinesNamingThem)
{
	const std::pair<const char*, const char*> cases[] = {
		{"short.txt", "1 0 0 0  0 1 0 0  0 0 1 0\n"},
		{"text.txt", "1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 one\n"},
		{"nan.txt", "1 0 0 nan  0 1 0 0  0 0 1 0  0 0 0 1\n"},
	};
	for (const auto& [name, text] : cases)
	{
		const std::string path = temporaryFile(name, std::string("# header\n") + text);
		std::string error;
		EXPECT_FALSE(TrackingSequenceFile::read(path, error)) << name;
		EXPECT_NE(error.find(path + ":2:"), std::string::npos) << error;
		std::remove(path.c_str());
	}
	std::string error;
	EXPECT_FALSE(TrackingSequenceFile::read(::testing::TempDir() + "missing.txt", error));
	EXPECT_NE(error.find("Cannot open"), std::string::npos);
	EXPECT_FALSE(TrackingSequenceFile::read(::testing::TempDir(), error)) << "a folder is no sequence";
	EXPECT_NE(error.find("is not a regular file"), std::string::npos) << error;
}

TEST(TrackingSequenceFileTest, AWriteReplacesTheFileWholeOrNotAtAll)
{
	const std::string path = temporaryFile("kept.txt", "old content\n");
	// A mode other than the default lets the test check that replacing the file keeps it.
	ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
	TrackingSequence sequence("sweep");
	for (int i = 0; i < 200; ++i)
		sequence.add(Eigen::Matrix4d::Identity(), i);

	// A file size limit makes the write fail part-way, as a full disk would.
	rlimit saved{};
	ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
	// Exceeding RLIMIT_FSIZE raises SIGXFSZ, which would end the test process; with it ignored,
	// the write call fails instead.
	const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
	rlimit small = saved;
	small.rlim_cur = 1000;
	ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
	std::string error;
	const bool written = TrackingSequenceFile::write(sequence, path, error);
	::setrlimit(RLIMIT_FSIZE, &saved);
	std::signal(SIGXFSZ, previousHandler);
	EXPECT_FALSE(written);
	EXPECT_NE(error.find("old content, if any, is kept"), std::string::npos) << error;
	std::ifstream kept(path);
	EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old content\n");

	ASSERT_TRUE(TrackingSequenceFile::write(sequence, path, error)) << error;
	struct stat info
	{};
	ASSERT_EQ(::stat(path.c_str(), &info), 0);
	EXPECT_EQ(info.st_mode & 0777, 0640u) << "the file keeps its mode";
	const auto reread = TrackingSequenceFile::read(path, error);
	ASSERT_TRUE(reread) << error;
	EXPECT_EQ(reread->size(), 200);
	std::remove(path.c_str());
}
