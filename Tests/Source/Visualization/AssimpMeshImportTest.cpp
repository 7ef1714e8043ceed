/*
 * Tests the assimp-based mesh import and conversion paths. Collada and OBJ files are written into
 * temporary directories, and hand-built aiScene objects are converted to check several things.
 * These are merging of parts with per-material colours, up-axis handling, triangulation and fresh
 * normals, material colours taking precedence over vertex colours, texture lookup, node-listing
 * checks, logging on failure, and a 3MF round trip through the host reader. The file-based tests
 * compare loadWithAssimp, which returns one merged mesh, against assimpReadFile, which returns one
 * mesh per part.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include <QImage>
#include <assimp/Exporter.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>
#include <assimp/texture.h>

#include "Host/Core/Log.h"
#include "Host/Geometry/MeshIO.h"
#include "Source/Visualization/MeshIO.h"
#include "Source/Visualization/RobotMeshProvider.h"
#include "Tests/Source/Visualization/MeshFixtures.h"
#include "Tests/TestSupport/TemporaryDirectory.h"

using namespace Kestrova;
using namespace Kestrova::Robotics::Testing;
using Kestrova::Testing::TemporaryDirectory;
namespace AssimpIO = Kestrova::Robotics::MeshIO;

TEST(AssimpMeshImportTest, SeveralMeshesAreMergedEachInItsMaterialColour)
{
	TemporaryDirectory directory;
	// The empty second argument leaves the up-axis element out, so no turning applies; one
	// triangle gives one face with three corners.
	auto single = AssimpIO::loadWithAssimp(directory.write("one.dae", collada({colladaTriangle({0, 0, 1})}, "")), false);
	ASSERT_NE(single, nullptr);
	EXPECT_EQ(single->numberOfFaces(), 1u);
	EXPECT_EQ(single->numberOfVertices(), 3u);

	const std::vector<Eigen::Vector3f> colors = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
	const std::string three = directory.write(
		"three.dae", collada({colladaTriangle(colors[0]), colladaTriangle(colors[1]), colladaTriangle(colors[2])}, ""));
	std::vector<std::unique_ptr<Mesh>> parts;
	// assimpReadFile keeps the parts apart, one mesh per triangle geometry, and each part records
	// the source path as its file name.
	ASSERT_TRUE(AssimpIO::assimpReadFile(three, parts, false));
	ASSERT_EQ(parts.size(), 3u);
	for (const auto& part : parts)
		EXPECT_EQ(part->fileName(), three);

	auto merged = AssimpIO::loadWithAssimp(three, false);
	ASSERT_NE(merged, nullptr);
	EXPECT_EQ(merged->numberOfFaces(), 3u);
	// Merging does not share vertices between parts: three parts of three corners each give nine
	// vertices.
	EXPECT_EQ(merged->numberOfVertices(), 9u);
	ASSERT_TRUE(merged->hasColors());
	std::set<std::vector<float>> seen;
	// Each face must be coloured uniformly by its part's material, and the set of face colours
	// must be exactly the three material colours, red, green and blue.
	for (const auto& face : merged->faces())
	{
		const Eigen::Vector3f color = merged->colors()[face[0]];
		EXPECT_EQ(merged->colors()[face[1]], color);
		EXPECT_EQ(merged->colors()[face[2]], color);
		seen.insert({color.x(), color.y(), color.z()});
	}
	EXPECT_EQ(seen, (std::set<std::vector<float>>{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
	// An empty mesh array merges to no mesh at all rather than to an empty one.
	EXPECT_EQ(AssimpIO::meshArrayToMesh({}), nullptr);
}

TEST(AssimpMeshImportTest, OnlyTheExactZUpElementTurnsTheMesh)
{
	TemporaryDirectory directory;
	Eigen::Matrix3d yUpToZUp;
	// Comma initialisation fills rows, so (x, y, z) maps to (x, -z, y); for example (0, 1, 0), Y
	// up, becomes (0, 0, 1), Z up.
	yUpToZUp << 1, 0, 0, 0, 0, -1, 0, 1, 0;
	ColladaGeometry geometry = colladaTriangle();
	geometry.positions = {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}};
	// Only the exact unpadded Z_UP element counts; padding with spaces, Y_UP or no element at all
	// must leave the vertices as read.
	const std::vector<std::pair<std::string, bool>> cases = {
		{"<up_axis>Z_UP</up_axis>", true},
		{"<up_axis>Y_UP</up_axis>", false},
		{"<up_axis> Z_UP </up_axis>", false},
		{"", false},
	};
	for (const auto& [element, turned] : cases)
	{
		SCOPED_TRACE(element);
		// The same file name is rewritten for each case, so each iteration reads only its own
		// element.
		const std::string path = directory.write("part.dae", collada({geometry}, element));
		std::vector<std::unique_ptr<Mesh>> imported;
		ASSERT_TRUE(AssimpIO::assimpReadFile(path, imported, false));
		ASSERT_EQ(imported.size(), 1u);
		auto mesh = AssimpIO::loadWithAssimp(path, false);
		ASSERT_NE(mesh, nullptr);
		ASSERT_EQ(mesh->numberOfVertices(), imported[0]->numberOfVertices());
		for (size_t v = 0; v < mesh->numberOfVertices(); ++v)
		{
			const Eigen::Vector3d expected =
				turned ? Eigen::Vector3d(yUpToZUp * imported[0]->vertices()[v]) : imported[0]->vertices()[v];
			// isApprox is relative and never holds against a zero vector, so the origin corner (0,
			// 0, 0) needs the absolute-norm fallback.
			EXPECT_TRUE(
				mesh->vertices()[v].isApprox(expected, 1e-9) || (expected.norm() < 1e-12 && mesh->vertices()[v].norm() < 1e-12))
				<< mesh->vertices()[v].transpose() << " instead of " << expected.transpose();
		}
	}
	// With the exact element, the file's own Z-up coordinates come through.
	auto zUp = AssimpIO::loadWithAssimp(directory.write("z.dae", collada({geometry}, "<up_axis>Z_UP</up_axis>")), false);
	ASSERT_NE(zUp, nullptr);
	// The file's positions reach 2 in x and 1 in y at z = 0, so the bounds must end exactly at (2,
	// 1, 0).
	EXPECT_TRUE(zUp->bounds().max().isApprox(Eigen::Vector3d(2, 1, 0))) << zUp->bounds().max().transpose();
}

TEST(AssimpMeshImportTest, PolygonsBecomeTrianglesWithFreshNormals)
{
	TemporaryDirectory directory;
	// A quad in z = 0 whose file normals point the wrong way.
	const std::string path = directory.write("quad.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvn 1 0 0\nf 1//1 2//1 3//1 4//1\n");
	auto mesh = AssimpIO::loadWithAssimp(path, false);
	ASSERT_NE(mesh, nullptr);
	// The quad is split into two triangles; the normals are recomputed from the winding,
	// counter-clockwise in z = 0, so all are +Z and not the file's +X.
	EXPECT_EQ(mesh->numberOfFaces(), 2u);
	ASSERT_TRUE(mesh->hasNormals());
	for (const auto& normal : mesh->normals())
		EXPECT_TRUE(normal.isApprox(Eigen::Vector3d(0, 0, 1))) << normal.transpose();

	ColladaGeometry pentagon;
	// One polygon of five corners (counts {5}) must become 5 - 2 = 3 triangles.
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
	// Each OBJ vertex line carries three extra numbers, a red vertex colour, which the imported
	// colours must not keep.
	const std::string path = directory.write("colored.obj", "v 0 0 0 1 0 0\nv 1 0 0 1 0 0\nv 0 1 0 1 0 0\nf 1 2 3\n");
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
	// The scheme is resolved by the path handlers registered just before; the mesh keeps the
	// reference itself as its file name, not the resolved path.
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
		// A missing file only logs the error, with no warning.
		EXPECT_EQ(AssimpIO::loadWithAssimp(missing, false), nullptr);
		EXPECT_TRUE(capture->texts(Log::Warning, "").empty());
		EXPECT_EQ(capture->texts(Log::Error, ""), std::vector<std::string>{"Could not load file with assimp: " + missing});
	}
	{
		Log::ScopedCapture capture;
		// Unreadable content adds exactly one warning that carries assimp's reason after the
		// prefix, then the same error as for a missing file.
		EXPECT_EQ(AssimpIO::loadWithAssimp(junk, false), nullptr);
		const auto warnings = capture->texts(Log::Warning, "");
		ASSERT_EQ(warnings.size(), 1u);
		// rfind with start position 0 is a starts-with test.
		EXPECT_EQ(warnings[0].rfind("Assimp mesh reading failed:", 0), 0u) << warnings[0];
		EXPECT_GT(warnings[0].size(), std::string("Assimp mesh reading failed:").size());
		EXPECT_EQ(capture->texts(Log::Error, ""), std::vector<std::string>{"Could not load file with assimp: " + junk});
	}

	auto mesh = Mesh::createFromArrays({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, {}, {}, {{0, 1, 2}});
	const std::string target = std::string(directory.path()) + "/out.dae";
	// The write must report failure here and leave no file behind.
	EXPECT_FALSE(AssimpIO::assimpWriteFile(target, mesh.get()));
	EXPECT_FALSE(std::filesystem::exists(target));

	Eigen::Vector3i corners(4, 5, 6);
	// The three corner indices are copied in order into a three-index face.
	const aiFace face = AssimpIO::vec3iToAIFace(corners);
	ASSERT_EQ(face.mNumIndices, 3u);
	EXPECT_EQ(face.mIndices[0], 4u);
	EXPECT_EQ(face.mIndices[2], 6u);
}

namespace {

/// A scene of one triangle with red vertex colours, the way assimp hands it over,
/// with `materials` materials and, when asked, one embedded texture.
std::unique_ptr<aiScene> triangleScene(unsigned materials, bool embeddedTexture)
{
	auto scene = std::make_unique<aiScene>();
	// The raw allocations are handed to the scene, whose destructor releases the meshes, arrays,
	// nodes, materials and textures when the unique_ptr goes.
	auto* mesh = new aiMesh();
	mesh->mNumVertices = 3;
	mesh->mVertices = new aiVector3D[3]{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
	mesh->mColors[0] = new aiColor4D[3]{{1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}};
	mesh->mNumFaces = 1;
	mesh->mFaces = new aiFace[1];
	Eigen::Vector3i corners(0, 1, 2);
	mesh->mFaces[0] = AssimpIO::vec3iToAIFace(corners);
	mesh->mMaterialIndex = 0;
	scene->mNumMeshes = 1;
	// The root node lists mesh 0 exactly once, which the conversion requires (see the unlisted and
	// listed-twice cases below).
	scene->mMeshes = new aiMesh* [1] { mesh };
	scene->mRootNode = new aiNode();
	scene->mRootNode->mNumMeshes = 1;
	scene->mRootNode->mMeshes = new unsigned[1]{0};
	if (materials > 0)
	{
		// The mesh always uses material 0, so with one material it gets the green diffuse colour,
		// and with two its own material has none.
		scene->mNumMaterials = materials;
		scene->mMaterials = new aiMaterial*[materials];
		for (unsigned m = 0; m < materials; ++m)
			scene->mMaterials[m] = new aiMaterial();
		// Only the last material has a diffuse colour and a texture.
		aiMaterial* last = scene->mMaterials[materials - 1];
		const aiColor4D green(0, 1, 0, 1);
		last->AddProperty(&green, 1, AI_MATKEY_COLOR_DIFFUSE);
		const aiString texture("texture.png");
		last->AddProperty(&texture, AI_MATKEY_TEXTURE_DIFFUSE(0));
	}
	if (embeddedTexture)
	{
		scene->mNumTextures = 1;
		// The embedded texture is empty; its presence only changes whether the conversion reads
		// the named texture file.
		scene->mTextures = new aiTexture* [1] { new aiTexture() };
	}
	return scene;
}

}  // namespace

TEST(AssimpMeshImportTest, SceneConversionColoursTexturesAndNodeChecks)
{
	TemporaryDirectory directory;
	// A 2 × 2 image saved as texture.png lets the width check identify the texture read from the
	// material's name.
	QImage image(2, 2, QImage::Format_RGB888);
	image.fill(Qt::blue);
	ASSERT_TRUE(image.save(QString::fromStdString(std::string(directory.path()) + "/texture.png")));

	// The mesh's material (the first) has no diffuse colour: black replaces the vertex colours.
	std::vector<std::unique_ptr<Mesh>> meshes;
	auto twoMaterials = triangleScene(2, true);
	ASSERT_TRUE(AssimpIO::sceneToMeshArray(twoMaterials.get(), meshes, directory.path()));
	ASSERT_EQ(meshes.size(), 1u);
	EXPECT_EQ(meshes[0]->colors(), std::vector<Eigen::Vector3f>(3, Eigen::Vector3f::Zero()));
	// The texture comes from the first material that names a readable one.
	ASSERT_NE(meshes[0]->texture(), nullptr);
	EXPECT_EQ(meshes[0]->texture()->width(), 2);

	auto ownMaterial = triangleScene(1, false);
	// The checks on meshes[0] after each call rely on each conversion leaving its own result at
	// the front of the reused vector.
	ASSERT_TRUE(AssimpIO::sceneToMeshArray(ownMaterial.get(), meshes, directory.path()));
	EXPECT_EQ(meshes[0]->colors(), std::vector<Eigen::Vector3f>(3, Eigen::Vector3f(0, 1, 0)));
	EXPECT_EQ(meshes[0]->texture(), nullptr) << "without embedded textures no texture file is read";

	auto noMaterial = triangleScene(0, false);
	ASSERT_TRUE(AssimpIO::sceneToMeshArray(noMaterial.get(), meshes, directory.path()));
	// With no materials, the red vertex colours stay.
	EXPECT_EQ(meshes[0]->colors(), std::vector<Eigen::Vector3f>(3, Eigen::Vector3f(1, 0, 0)));

	auto noDirectory = triangleScene(1, true);
	// An empty directory gives no texture even with an embedded texture present.
	ASSERT_TRUE(AssimpIO::sceneToMeshArray(noDirectory.get(), meshes, ""));
	EXPECT_EQ(meshes[0]->texture(), nullptr);

	// A mesh that no node lists, or one listed twice, fails the conversion.
	auto unlisted = triangleScene(1, false);
	// With the root listing no mesh, mesh 0 is unlisted.
	unlisted->mRootNode->mNumMeshes = 0;
	EXPECT_FALSE(AssimpIO::sceneToMeshArray(unlisted.get(), meshes, directory.path()));
	auto twice = triangleScene(1, false);
	// A child listing mesh 0 again makes it listed twice.
	twice->mRootNode->mNumChildren = 1;
	twice->mRootNode->mChildren = new aiNode* [1] { new aiNode() };
	twice->mRootNode->mChildren[0]->mNumMeshes = 1;
	twice->mRootNode->mChildren[0]->mMeshes = new unsigned[1]{0};
	EXPECT_FALSE(AssimpIO::sceneToMeshArray(twice.get(), meshes, directory.path()));
}

TEST(AssimpMeshImportTest, ThreeMfFilesGoThroughTheHostReader)
{
	// assimp writes the 3MF package (a zip of XML parts) that the host reader then reads.
	auto scene = triangleScene(1, false);
	// The package lists objects of the root's children only.
	scene->mRootNode->mNumMeshes = 0;
	scene->mRootNode->mNumChildren = 1;
	// The child gets a name and its parent link, so the exporter can walk down to it from the
	// root.
	scene->mRootNode->mChildren = new aiNode* [1] { new aiNode("part") };
	scene->mRootNode->mChildren[0]->mParent = scene->mRootNode;
	scene->mRootNode->mChildren[0]->mNumMeshes = 1;
	scene->mRootNode->mChildren[0]->mMeshes = new unsigned[1]{0};
	TemporaryDirectory directory;
	const std::string path = std::string(directory.path()) + "/part.3mf";
	Assimp::Exporter exporter;
	ASSERT_EQ(exporter.Export(scene.get(), "3mf", path), AI_SUCCESS) << exporter.GetErrorString();

	std::unique_ptr<Mesh> mesh(Kestrova::MeshIO::load(path, nullptr, false, false, false, false));
	ASSERT_NE(mesh, nullptr);
	EXPECT_EQ(mesh->numberOfFaces(), 1u);
	// The triangle's corners reach (1, 0, 0) and (0, 1, 0), so the bounds must end at (1, 1, 0).
	EXPECT_TRUE(mesh->bounds().max().isApprox(Eigen::Vector3d(1, 1, 0))) << mesh->bounds().max().transpose();
	// The robot mesh provider must also yield a mesh for the 3MF path.
	EXPECT_NE(RobotMeshProvider::get().getMesh(path, true), nullptr);
}
