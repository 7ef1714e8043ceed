#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "Host/Core/ByteBufferStream.h"
#include "Host/Core/Log.h"
#include "Host/Geometry/KestrovaFile.h"
#include "Host/Geometry/MeshIO.h"
#include "Source/Common/IO.h"
#include "Source/Visualization/RobotMeshProvider.h"
#include "Tests/Source/Visualization/MeshFixtures.h"
#include "Tests/TestSupport/TemporaryDirectory.h"

using namespace Kestrova;
using namespace Kestrova::Robotics::Testing;
using Kestrova::Testing::TemporaryDirectory;

namespace {

// The provider keeps what it read for the whole process: every test works on
// files of its own temporary directory, so no test sees another's cache entries.

std::string stlTriangle()
{
	// One facet in the xy plane, whose text carries its own facet normal; the tests expect exactly
	// one face from it.
	return "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\nendsolid t\n";
}

/// A data file of three triangles; mesh i starts at x = 10 i.
std::string threeMeshFile()
{
	OwningDataList list;
	for (int i = 0; i < 3; ++i)
	{
		// Coordinates are in metres. With scaling on, the first vertex of mesh i reads (10000 i,
		// 0, 0), and that is how the data-file test tells the three meshes apart.
		std::istringstream text(plyTriangle({{10.0 * i, 0, 0}, {10.0 * i + 1, 0, 0}, {10.0 * i, 1, 0}}));
		list.add(std::move(MeshIO::readPLY(text)).value());
	}
	const auto bytes = KestrovaFile::write(list.asDataList());
	return std::string(bytes->begin(), bytes->end());
}

RobotMeshProvider& provider()
{
	// Handlers are registered before every lookup so that the resource references below resolve;
	// registration happens once, however often this is called.
	registerPathHandlersOnce();
	return RobotMeshProvider::get();
}

}  // namespace

TEST(RobotMeshProviderTest, FileReferencesAreCachedUnderTheirPath)
{
	TemporaryDirectory directory;
	const std::string path = directory.write("tool.stl", stlTriangle());
	auto mesh = provider().getMesh("file://" + path, false);
	ASSERT_NE(mesh, nullptr);
	EXPECT_EQ(mesh->numberOfFaces(), 1u);

	// Read once: the file is gone, the plain path still finds the mesh.
	std::remove(path.c_str());
	// The request without the prefix still succeeds after the file is gone, so the cache entry is
	// kept under the stripped path.
	EXPECT_NE(provider().getMesh(path, false), nullptr);

	// Every "file://" goes when the reference begins with one.
	const std::string nested = directory.write("sub/tool.stl", stlTriangle());
	EXPECT_NE(provider().getMesh("file://" + std::string(directory.path()) + "/sub/file://tool.stl", false), nullptr);
	std::remove(nested.c_str());
	EXPECT_NE(provider().getMesh(nested, false), nullptr);
}

TEST(RobotMeshProviderTest, DataFileReferencesPickOneMeshAndReadTheFileOnce)
{
	TemporaryDirectory directory;
	const std::string scene = directory.write("scene.ksv", threeMeshFile());
	struct Case
	{
		std::string suffix;
		int expectedMesh;  // -1: no mesh
	};
	// A leading space, a plus sign and trailing text after the digits are all accepted, and a bare
	// ":mesh" means mesh 0. No digits, a negative index, an index past the third mesh (2147483647
	// included) and values beyond the range of int give no mesh.
	const std::vector<Case> cases = {
		{":mesh2", 2},
		{":mesh", 0},
		{":mesh1", 1},
		{":mesh7", -1},
		{":mesh-1", -1},
		{":mesh 2", 2},
		{":mesh+1", 1},
		{":mesh1st", 1},
		{":meshX", -1},
		{":mesh99999999999", -1},
		{":mesh-2147483649", -1},
		{":mesh2147483647", -1},
	};
	for (size_t i = 0; i < cases.size(); ++i)
	{
		const auto& c = cases[i];
		SCOPED_TRACE(c.suffix);
		auto mesh = provider().getMesh(scene + c.suffix, true);
		if (c.expectedMesh < 0)
		{
			EXPECT_EQ(mesh, nullptr);
			continue;
		}
		ASSERT_NE(mesh, nullptr);
		// Traced for ":mesh1": the triangle written at x = 10 m reads back at 10 × 1000 = 10000
		// mm.
		EXPECT_EQ(mesh->vertices()[0], Eigen::Vector3d(10000.0 * c.expectedMesh, 0, 0));
		// The file is deleted after the first lookup, so each later hit proves that the whole file
		// was kept in memory.
		if (i == 0)
			std::remove(scene.c_str());  // every later reference is served from the first read
	}

	// A file that cannot be read or parsed is remembered as empty.
	const std::string missing = std::string(directory.path()) + "/missing.ksv";
	// Unlike a plain mesh file, a data file that failed is remembered: writing it afterwards, or
	// repairing a truncated one, still gives nothing.
	EXPECT_EQ(provider().getMesh(missing + ":mesh0", false), nullptr);
	directory.write("missing.ksv", threeMeshFile());
	EXPECT_EQ(provider().getMesh(missing + ":mesh0", false), nullptr);
	const std::string damaged = directory.write("damaged.ksv", threeMeshFile().substr(0, 100));
	EXPECT_EQ(provider().getMesh(damaged + ":mesh0", false), nullptr);
	directory.write("damaged.ksv", threeMeshFile());
	EXPECT_EQ(provider().getMesh(damaged + ":mesh0", false), nullptr);
}

// The extension is compared without regard to case. ".ply" and ".stl" go to the host readers,
// while ".dae" and a name that only ends in "ply" without a dot go to the assimp import. Whether
// normals appear tells the two paths apart.
TEST(RobotMeshProviderTest, ExtensionChoosesTheReader)
{
	TemporaryDirectory directory;
	const std::string triangle = plyTriangle({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
	// The host readers keep a file without normals so; the assimp import always computes them.
	struct Case
	{
		std::string file;
		std::string content;
		bool throughAssimp;
	};
	const std::vector<Case> cases = {
		{"Tool.PLY", triangle, false},
		{"tool.ply", triangle, false},
		{"tool.Stl", stlTriangle(), false},
		{"tool.dae", collada({colladaTriangle()}, ""), true},
		{"toolply", triangle, true},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.file);
		auto mesh = provider().getMesh(directory.write(c.file, c.content), false);
		ASSERT_NE(mesh, nullptr);
		EXPECT_EQ(mesh->numberOfFaces(), 1u);
		if (c.file != "tool.Stl")
		{
			EXPECT_EQ(mesh->hasNormals(), c.throughAssimp);
		}
	}

	// A failed reference is not remembered: once the file is sound, it loads.
	const std::string late = directory.write("late.dae", "not a mesh");
	Log::ScopedCapture quiet;
	EXPECT_EQ(provider().getMesh(late, false), nullptr);
	directory.write("late.dae", collada({colladaTriangle()}, ""));
	// The same reference now loads, so the earlier failure left no cache entry.
	EXPECT_NE(provider().getMesh(late, false), nullptr);
	EXPECT_EQ(provider().getMesh(std::string(directory.path()) + "/absent.ply", false), nullptr);
	EXPECT_EQ(provider().getMesh(directory.write("broken.ply", "ply\nformat ascii 1.0\n"), false), nullptr);
}

TEST(RobotMeshProviderTest, ResourcesWithoutAFileAreReadFromMemory)
{
	const std::string reference = "robres://Robots/franka/franka_description/meshes/visual/link0.ply";
	registerPathHandlersOnce();
	// With no file on disk, the provider has to load from the bytes that readFile returns. The
	// test parses the same bytes itself to have a reference.
	ASSERT_FALSE(Robotics::IO::resolvePathToFilesystem(reference));
	const auto bytes = Robotics::IO::readFile(reference);
	ASSERT_TRUE(bytes);
	ByteBufferStream stream{ByteBufferView(*bytes)};
	const auto direct = MeshIO::readPLY(stream);
	ASSERT_TRUE(direct) << direct.error();

	auto mesh = provider().getMesh(reference, true);
	ASSERT_NE(mesh, nullptr);
	ASSERT_EQ(mesh->numberOfVertices(), direct.value()->numberOfVertices());
	EXPECT_EQ(mesh->faces(), direct.value()->faces());
	// Scaling is on, so every 97th vertex, a sample across the mesh, must be 1000 times the
	// directly read one.
	for (size_t v = 0; v < mesh->numberOfVertices(); v += 97)
		EXPECT_TRUE(mesh->vertices()[v].isApprox(1000 * direct.value()->vertices()[v])) << v;

	// Other formats without a file go to the assimp import from the bytes.
	auto fromMemory = provider().getMesh("meshtest://triangle.dae", false);
	ASSERT_NE(fromMemory, nullptr);
	// A mesh imported from bytes keeps the whole reference as its file name.
	EXPECT_EQ(fromMemory->fileName(), "meshtest://triangle.dae");
	EXPECT_TRUE(provider().getMesh("meshtest://triangle.ply", false));
	EXPECT_FALSE(provider().getMesh("meshtest://absent.ply", false));
}

TEST(RobotMeshProviderTest, CopiesAreIndependentAndTheFirstRequestDecidesTheScale)
{
	TemporaryDirectory directory;
	const std::string path = directory.write("part.ply", plyTriangle({{0.1, 0.2, 0.3}, {1, 0, 0}, {0, 1, 0}}));
	auto first = provider().getMesh(path, true);
	ASSERT_NE(first, nullptr);
	// The first request scales: (0.1, 0.2, 0.3) m becomes (100, 200, 300) mm.
	EXPECT_TRUE(first->vertices()[0].isApprox(Eigen::Vector3d(100, 200, 300)));

	Eigen::Matrix4d shift = Eigen::Matrix4d::Identity();
	shift(0, 3) = 5;
	ASSERT_TRUE(first->transform(shift));
	first->setColor({1, 0, 0});

	// This request asks for no scaling, yet it gets (100, 200, 300) and neither the 5 mm shift nor
	// the colour: the first request decided the scale, and each caller gets its own copy.
	auto second = provider().getMesh(path, false);
	ASSERT_NE(second, nullptr);
	EXPECT_NE(second.get(), first.get());
	EXPECT_TRUE(second->vertices()[0].isApprox(Eigen::Vector3d(100, 200, 300)));
	EXPECT_FALSE(second->hasColors());
}

TEST(RobotMeshProviderTest, ConvertMeshToMmScalesAboutTheOrigin)
{
	auto mesh = Mesh::createFromArrays({{0.1, 0.2, 0.3}, {1, 0, 0}, {0, 1, 0}}, {}, {}, {}, {{0, 1, 2}});
	ASSERT_TRUE(convertMeshToMm(*mesh));
	EXPECT_TRUE(mesh->vertices()[0].isApprox(Eigen::Vector3d(100, 200, 300)));
	// (1, 0, 0) becomes exactly (1000, 0, 0), so nothing is translated.
	EXPECT_EQ(mesh->vertices()[1], Eigen::Vector3d(1000, 0, 0));

	auto huge = Mesh::createFromArrays({{1e306, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, {}, {}, {{0, 1, 2}});
	// 1e306 × 1000 = 1e309 is beyond the largest double (about 1.8e308), so the conversion fails
	// and leaves the vertex as it was.
	EXPECT_FALSE(convertMeshToMm(*huge));
	EXPECT_EQ(huge->vertices()[0].x(), 1e306);
}
