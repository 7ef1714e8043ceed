/*
 * Checks how meshes are built from per-attribute index arrays, how vertices are split where
 * attributes differ, how vertex normals and burnt-in transforms behave, and how copies behave.
 * Mesh::createFromArrays returns null on bad input and writes the reason into an optional string.
 * Later checks then read counts, normals, bounds and revision numbers from the result. The square
 * helper gives a flat two-triangle mesh that several tests reuse.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Host/Geometry/Mesh.h"
#include "Host/Geometry/MeshProcessing.h"

using namespace Kestrova;

namespace {

// A unit square in the z = 0 plane, two triangles facing +z.
std::unique_ptr<Mesh> square()
{
	// Both faces, 0-1-2 and 0-2-3, wind counter-clockwise seen from +z, which is why every
	// weighting later yields +z normals.
	return Mesh::createFromArrays({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {}, {}, {}, {{0, 1, 2}, {0, 2, 3}});
}

}  // namespace

TEST(MeshTest, CreateFromArraysRefusesInvalidInput)
{
	const double nan = std::numeric_limits<double>::quiet_NaN();
	struct Case
	{
		const char* name;
		std::vector<Eigen::Vector3d> vertices;
		std::vector<Eigen::Vector3d> normals;
		std::vector<Eigen::Vector3i> faces;
		std::vector<Eigen::Vector3i> normalFaces;
		const char* message;
	};
	// Each case breaks one rule, and its message is only a fragment of the error text. Rewording
	// Mesh's messages therefore has to keep these phrases.
	const std::vector<Case> cases = {
		{"index too large", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, {{0, 1, 3}}, {}, "face index outside its 3 vertices"},
		{"negative index", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, {{0, -1, 2}}, {}, "face index outside"},
		{"NaN coordinate", {{0, 0, 0}, {1, nan, 0}, {0, 1, 0}}, {}, {{0, 1, 2}}, {}, "non-finite vertex"},
		{"normals count", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}}, {{0, 1, 2}}, {}, "1 normals for 3 vertices"},
		{"normal face index", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}}, {{0, 1, 2}}, {{0, 0, 1}}, "outside its 1 normals"},
	};
	for (const auto& c : cases)
	{
		std::string error;
		// Argument order as used throughout: positions, normals, two empty slots, faces, normal
		// faces, two more empty slots, then the error out-parameter.
		EXPECT_EQ(Mesh::createFromArrays(c.vertices, c.normals, {}, {}, c.faces, c.normalFaces, {}, {}, &error), nullptr)
			<< c.name;
		// The check uses find, not equality, so the error may carry more context around the
		// expected phrase.
		EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
	}
}

TEST(MeshTest, SeparateAttributeFacesSplitVerticesWhereAttributesDiffer)
{
	// Two triangles share the edge 0-2; each face has its own normal.
	auto mesh = Mesh::createFromArrays({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 0, 1}, {0, 0, 2}}, {}, {},
		{{0, 1, 2}, {0, 2, 3}}, {{0, 0, 0}, {1, 1, 1}});
	ASSERT_NE(mesh, nullptr);
	EXPECT_EQ(mesh->numberOfFaces(), 2u);
	EXPECT_EQ(mesh->numberOfVertices(), 6u);  // 0 and 2 appear with two normals each
	// The second input normal is (0,0,2), yet every stored normal reads unit +z, so normals come
	// back with unit length.
	for (const auto& normal : mesh->normals())
		EXPECT_TRUE(normal.isApprox(Eigen::Vector3d(0, 0, 1)));
	for (const auto& face : mesh->faces())
		EXPECT_TRUE(mesh->faceNormals()[&face - &mesh->faces()[0]].isApprox(Eigen::Vector3d(0, 0, 1)));
}

TEST(MeshTest, AttributeFacesEqualToTheVertexFacesStillPickEntries)
{
	// Four positions, two texture coordinates; the texture faces happen to repeat the vertex faces' indices,
	// so the attribute cannot simply be taken as one entry per vertex.
	auto valid = Mesh::createFromArrays(
		{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}, {}, {}, {{0, 0}, {1, 1}}, {{0, 1, 1}}, {}, {}, {{0, 1, 1}});
	ASSERT_NE(valid, nullptr);
	// The face {0,1,1} pairs position 0 with coordinate 0 and position 1 with coordinate 1 twice.
	// That gives two distinct vertices, and position (5,5,5), never referenced, is gone.
	ASSERT_EQ(valid->textureCoordinates().size(), valid->numberOfVertices());
	EXPECT_EQ(valid->numberOfVertices(), 2u);
}

TEST(MeshTest, VertexNormalsTransformAndBounds)
{
	auto mesh = square();
	ASSERT_NE(mesh, nullptr);
	// The square is planar, so all four weightings must agree on +z at each of its four vertices.
	for (auto weighting : {Mesh::VertexNormalWeighting::Uniform, Mesh::VertexNormalWeighting::Area,
			 Mesh::VertexNormalWeighting::Angle, Mesh::VertexNormalWeighting::AngleAndArea})
	{
		mesh->computeVertexNormals(weighting);
		ASSERT_EQ(mesh->normals().size(), 4u);
		for (const auto& normal : mesh->normals())
			EXPECT_TRUE(normal.isApprox(Eigen::Vector3d(0, 0, 1)));
	}

	// A mirror keeps the faces facing along their normals.
	const uint64_t before = mesh->revision();
	Eigen::Matrix4d mirror = Eigen::Matrix4d::Identity();
	// -2 both flips and stretches z, and the 5 in the last column shifts x by 5.
	mirror(2, 2) = -2;
	mirror(0, 3) = 5;
	ASSERT_TRUE(MeshProcessing::Misc::burnInTransformation(*mesh, mirror));
	EXPECT_NE(mesh->revision(), before);
	// The flip carries the +z normals to -z, and face normals follow, so normals and faces stay
	// consistent.
	for (const auto& normal : mesh->normals())
		EXPECT_TRUE(normal.isApprox(Eigen::Vector3d(0, 0, -1)));
	for (const auto& normal : mesh->faceNormals())
		EXPECT_TRUE(normal.isApprox(Eigen::Vector3d(0, 0, -1)));
	// x in 0..1 shifted by 5 gives 5..6, y is untouched, and z stays 0 because 0 · -2 = 0.
	EXPECT_TRUE(mesh->bounds().min().isApprox(Eigen::Vector3d(5, 0, 0)));
	EXPECT_TRUE(mesh->bounds().max().isApprox(Eigen::Vector3d(6, 1, 0)));

	// Singular and non-finite transforms change nothing.
	const auto vertices = mesh->vertices();
	Eigen::Matrix4d flat = Eigen::Matrix4d::Identity();
	flat(1, 1) = 0;
	// A zero on the diagonal makes the matrix singular.
	EXPECT_FALSE(MeshProcessing::Misc::burnInTransformation(*mesh, flat));
	Eigen::Matrix4d nanMatrix = Eigen::Matrix4d::Identity();
	nanMatrix(0, 3) = std::nan("");
	EXPECT_FALSE(MeshProcessing::Misc::burnInTransformation(*mesh, nanMatrix));
	// Neither refused transform touched a vertex.
	EXPECT_EQ(mesh->vertices(), vertices);
	// A default-constructed mesh has empty bounds rather than a box at the origin.
	EXPECT_TRUE(Mesh().bounds().isEmpty());
}

TEST(MeshTest, CopiesAreIndependent)
{
	auto mesh = square();
	mesh->setFileName("/data/square.ply");
	auto texture = std::make_unique<MemImage>(2, 2, 3);
	mesh->setTexture(std::move(texture));
	Eigen::Matrix4d pose = Eigen::Matrix4d::Identity();
	pose(0, 3) = 7;
	mesh->setMatrixToWorld(pose);

	Mesh copy(*mesh);
	EXPECT_EQ(copy.vertices(), mesh->vertices());
	EXPECT_EQ(copy.fileName(), "/data/square.ply");
	EXPECT_EQ(copy.matrix(), pose);
	EXPECT_EQ(copy.texture(), mesh->texture());
	// A copy gets a revision number of its own even though its contents match.
	EXPECT_NE(copy.revision(), mesh->revision());

	copy.setColor({1, 0, 0});
	// Only the copy gains colours and moves: its (1,0,0) becomes (8,0,0) under the +7 x
	// translation, while the original keeps (1,0,0).
	copy.transform(pose);
	EXPECT_FALSE(mesh->hasColors());
	EXPECT_EQ(mesh->vertices()[1], Eigen::Vector3d(1, 0, 0));
	EXPECT_EQ(copy.vertices()[1], Eigen::Vector3d(8, 0, 0));
}
