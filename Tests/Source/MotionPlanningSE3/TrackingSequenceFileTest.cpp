#include <gtest/gtest.h>

#include "Host/Data/TrackingSequence.h"
#include "Host/Data/TrackingSequenceFile.h"

#include <cstdio>
#include <fstream>

using namespace Kestrova;

namespace {

std::string temporaryFile(const std::string& name, const std::string& text)
{
	const std::string path = ::testing::TempDir() + name;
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
	EXPECT_EQ(sequence->name(), "probe");
	ASSERT_EQ(sequence->size(), 2);
	EXPECT_EQ(sequence->matrix(0).col(3), Eigen::Vector4d(10, 20, 30, 1));
	EXPECT_EQ(sequence->matrix(1)(1, 0), 1.0);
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
}
