#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "Host/Core/Log.h"
#include "Source/Visualization/MeshIO.h"
#include "Tests/Source/Visualization/MeshFixtures.h"
#include "Tests/TestSupport/TemporaryDirectory.h"

using namespace Kestrova;
using namespace Kestrova::Robotics::Testing;
using Kestrova::Testing::TemporaryDirectory;
namespace AssimpIO = Kestrova::Robotics::MeshIO;

TEST(AssimpMeshImportTest, SeveralMeshesAreMergedEachInItsMaterialColour)
{
	TemporaryDirectory directory;
	auto single = AssimpIO::loadWithAssimp(directory.write("one.dae", collada({colladaTriangle({0, 0, 1})}, "")), false);
	ASSERT_NE(single, nullptr);
	EXPECT_EQ(single->numberOfFaces(), 1u);
	EXPECT_EQ(single->numberOfVertices(), 3u);

	const std::vector<Eigen::Vector3f> colors = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
	const std::string three = directory.write(
		"three.dae", collada({colladaTriangle(colors[0]), colladaTriangle(colors[1]), colladaTriangle(colors[2])}, ""));
	std::vector<std::unique_ptr<Mesh>> parts;
	ASSERT_TRUE(AssimpIO::assimpReadFile(three, parts, false));
	ASSERT_EQ(parts.size(), 3u);
	for (const auto& part : parts)
		EXPECT_EQ(part->fileName(), three);

	auto merged = AssimpIO::loadWithAssimp(three, false);
	ASSERT_NE(merged, nullptr);
	EXPECT_EQ(merged->numberOfFaces(), 3u);
	EXPECT_EQ(merged->numberOfVertices(), 9u);
	ASSERT_TRUE(merged->hasColors());
	std::set<std::vector<float>> seen;
	for (const auto& face : merged->faces())
	{
		const Eigen::Vector3f color = merged->colors()[face[0]];
		EXPECT_EQ(merged->colors()[face[1]], color);
		EXPECT_EQ(merged->colors()[face[2]], color);
		seen.insert({color.x(), color.y(), color.z()});
	}
	EXPECT_EQ(seen, (std::set<std::vector<float>>{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
	EXPECT_EQ(AssimpIO::meshArrayToMesh({}), nullptr);
}

TEST(AssimpMeshImportTest, OnlyTheExactZUpElementTurnsTheMesh)
{
	TemporaryDirectory directory;
	Eigen::Matrix3d yUpToZUp;
	yUpToZUp << 1, 0, 0, 0, 0, -1, 0, 1, 0;
	ColladaGeometry geometry = colladaTriangle();
	geometry.positions = {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}};
	const std::vector<std::pair<std::string, bool>> cases = {
		{"<up_axis>Z_UP</up_axis>", true},
		{"<up_axis>Y_UP</up_axis>", false},
		{"<up_axis> Z_UP </up_axis>", false},
		{"", false},
	};
	for (const auto& [element, turned] : cases)
	{
		SCOPED_TRACE(element);
		const std::string path = directory.write("part.dae", collada({geometry}, element));
		std::vector<std::unique_ptr<Mesh>> imported;
		ASSERT_TRUE(AssimpIO::assimpReadFile(path, imported, false));
		ASSERT_EQ(imported.size(), 1u);
		auto mesh = AssimpIO::loadWithAssimp(path, false);
		ASSERT_NE(mesh, nullptr);
		ASSERT_EQ(mesh->numberOfVertices(), imported[0]->numberOfVertices());
		for (size_t v = 0; v < mesh->numberOfVertices(); ++v)
		{
			const Eigen::Vector3d expected = turned ? Eigen::Vector3d(yUpToZUp * imported[0]->vertices()[v])
													: imported[0]->vertices()[v];
			EXPECT_TRUE(mesh->vertices()[v].isApprox(expected, 1e-9) || (expected.norm() < 1e-12 && mesh->vertices()[v].norm() < 1e-12))
				<< mesh->vertices()[v].transpose() << " instead of " << expected.transpose();
		}
	}
	// With the exact element, the file's own Z-up coordinates come through.
	auto zUp = AssimpIO::loadWithAssimp(directory.write("z.dae", collada({geometry}, "<up_axis>Z_UP</up_axis>")), false);
	ASSERT_NE(zUp, nullptr);
	EXPECT_TRUE(zUp->bounds().max().isApprox(Eigen::Vector3d(2, 1, 0))) << zUp->bounds().max().transpose();
}

TEST(AssimpMeshImportTest, PolygonsBecomeTrianglesWithFreshNormals)
{
	TemporaryDirectory directory;
	// A quad in z = 0 whose file normals point the wrong way.
	const std::string path = directory.write("quad.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvn 1 0 0\nf 1//1 2//1 3//1 4//1\n");
	auto mesh = AssimpIO::loadWithAssimp(path, false);
	ASSERT_NE(mesh, nullptr);
	EXPECT_EQ(mesh->numberOfFaces(), 2u);
	ASSERT_TRUE(mesh->hasNormals());
	for (const auto& normal : mesh->normals())
		EXPECT_TRUE(normal.isApprox(Eigen::Vector3d(0, 0, 1))) << normal.transpose();

	ColladaGeometry pentagon;
	pentagon.positions = {{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {1, 2, 0}, {-1, 1, 0}};
	pentagon.counts = {5};
	pentagon.indices = {0, 1, 2, 3, 4};
	auto fromCollada = AssimpIO::loadWithAssimp(directory.write("pentagon.dae", collada({pentagon}, "")), false);
	ASSERT_NE(fromCollada, nullptr);
	EXPECT_EQ(fromCollada->numberOfFaces(), 3u);
}

TEST(AssimpMeshImportTest, MaterialColourReplacesVertexColours)
{
	TemporaryDirectory directory;
	const std::string path =
		directory.write("colored.obj", "v 0 0 0 1 0 0\nv 1 0 0 1 0 0\nv 0 1 0 1 0 0\nf 1 2 3\n");
	std::vector<std::unique_ptr<Mesh>> meshes;
	ASSERT_TRUE(AssimpIO::assimpReadFile(path, meshes, false));
	ASSERT_EQ(meshes.size(), 1u);
	ASSERT_TRUE(meshes[0]->hasColors());
	for (const auto& color : meshes[0]->colors())
		EXPECT_NE(color, Eigen::Vector3f(1, 0, 0)) << "the vertex colour was kept";
}

TEST(AssimpMeshImportTest, ResourceReferencesKeepTheirNameAsFileName)
{
	registerPathHandlersOnce();
	const std::string reference = "meshtest://triangle.dae";
	auto mesh = AssimpIO::loadWithAssimp(reference, false);
	ASSERT_NE(mesh, nullptr);
	EXPECT_EQ(mesh->numberOfFaces(), 1u);
	EXPECT_EQ(mesh->fileName(), reference);
}

TEST(AssimpMeshImportTest, FailuresAreLoggedAndGiveNoMesh)
{
	TemporaryDirectory directory;
	const std::string missing = std::string(directory.path()) + "/missing.dae";
	const std::string junk = directory.write("junk.dae", "this is no mesh at all");
	{
		Log::ScopedCapture capture;
		EXPECT_EQ(AssimpIO::loadWithAssimp(missing, false), nullptr);
		EXPECT_TRUE(capture->texts(Log::Warning, "").empty());
		EXPECT_EQ(capture->texts(Log::Error, ""), std::vector<std::string>{"Could not load file with assimp: " + missing});
	}
	{
		Log::ScopedCapture capture;
		EXPECT_EQ(AssimpIO::loadWithAssimp(junk, false), nullptr);
		const auto warnings = capture->texts(Log::Warning, "");
		ASSERT_EQ(warnings.size(), 1u);
		EXPECT_EQ(warnings[0].rfind("Assimp mesh reading failed:", 0), 0u) << warnings[0];
		EXPECT_GT(warnings[0].size(), std::string("Assimp mesh reading failed:").size());
		EXPECT_EQ(capture->texts(Log::Error, ""), std::vector<std::string>{"Could not load file with assimp: " + junk});
	}

	auto mesh = Mesh::createFromArrays({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, {}, {}, {{0, 1, 2}});
	const std::string target = std::string(directory.path()) + "/out.dae";
	EXPECT_FALSE(AssimpIO::assimpWriteFile(target, mesh.get()));
	EXPECT_FALSE(std::filesystem::exists(target));

	Eigen::Vector3i corners(4, 5, 6);
	const aiFace face = AssimpIO::vec3iToAIFace(corners);
	ASSERT_EQ(face.mNumIndices, 3u);
	EXPECT_EQ(face.mIndices[0], 4u);
	EXPECT_EQ(face.mIndices[2], 6u);
}
