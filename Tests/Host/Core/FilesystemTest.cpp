#include <gtest/gtest.h>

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
	EXPECT_EQ(p.fullBaseName(), "mesh.tar");
	EXPECT_EQ(p.parentPath().toString(), "/a/b");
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

TEST(Directory, ScanSortedByName)
{
	Testing::TemporaryDirectory dir;
	dir.write("b.txt", "");
	dir.write("a.txt", "");
	dir.write("sub/c.txt", "");
	auto entries = Filesystem::Directory(dir.path()).scan();
	ASSERT_EQ(entries.size(), 3u);
	EXPECT_EQ(entries[0].filename(), "a.txt");
	EXPECT_EQ(entries[2].filename(), "sub");
	EXPECT_TRUE(Filesystem::Directory(dir.path() / "new/deeper").create());
}
