/*
 * Checks that combining meshes yields one mesh in the first mesh's frame. Later meshes' vertices
 * are moved by their poses and their face indices are shifted past earlier vertices. The first
 * name is kept, normals survive only when every input has them, and the inputs stay unchanged. An
 * empty list or a null entry gives an error and no output.
 */
#include <gtest/gtest.h>

#include "Host/Geometry/CombineMeshesAlgorithm.h"
#include "Host/Geometry/Mesh.h"

using namespace Kestrova;

namespace {

// One counter-clockwise triangle at (x,0,0), (x+1,0,0), (x,1,0); the second array holds normals,
// all +z when asked for.
std::unique_ptr<Mesh> triangle(double x, bool withNormals)
{
	std::vector<Eigen::Vector3d> normals;
	if (withNormals)
		normals.assign(3, Eigen::Vector3d(0, 0, 1));
	return Mesh::createFromArrays({{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}}, normals, {}, {}, {{0, 1, 2}});
}

}  // namespace

TEST(CombineMeshesAlgorithmTest, ConcatenatesInTheFirstMeshFrame)
{
	auto a = triangle(0, true);
	auto b = triangle(0, true);
	auto c = triangle(5, false);
	a->setName("first");
	Eigen::Matrix4d pose = Eigen::Matrix4d::Identity();
	pose(1, 3) = 2;
	b->setMatrixToWorld(pose);

	CombineMeshesAlgorithm both({a.get(), b.get()});
	both.compute();
	EXPECT_EQ(both.status(), Algorithm::Success);
	auto meshes = both.takeOutput().extractAll<Mesh>();
	ASSERT_EQ(meshes.size(), 1u);
	const Mesh& combined = *meshes[0];
	EXPECT_EQ(combined.name(), "first");
	ASSERT_EQ(combined.numberOfVertices(), 6u);
	// b's face (0,1,2) follows a's three vertices, so it becomes (3,4,5); b's first vertex
	// (0,0,0), moved 2 along y by its pose, becomes vertex 3 at (0,2,0).
	EXPECT_EQ(combined.faces()[1], Eigen::Vector3i(3, 4, 5));
	EXPECT_EQ(combined.vertices()[3], Eigen::Vector3d(0, 2, 0));
	EXPECT_TRUE(combined.hasNormals());
	EXPECT_EQ(b->vertices()[0], Eigen::Vector3d(0, 0, 0)) << "the input was changed";

	// Normals only when every mesh has them.
	CombineMeshesAlgorithm mixed({a.get(), c.get()});
	mixed.compute();
	auto mixedMeshes = mixed.takeOutput().extractAll<Mesh>();
	ASSERT_EQ(mixedMeshes.size(), 1u);
	EXPECT_FALSE(mixedMeshes[0]->hasNormals());
	EXPECT_EQ(mixedMeshes[0]->vertices()[3], Eigen::Vector3d(5, 0, 0));

	// Both the empty list and the list holding a null pointer must be refused.
	for (auto input : {std::vector<Mesh*>{}, std::vector<Mesh*>{a.get(), nullptr}})
	{
		CombineMeshesAlgorithm refused(input);
		refused.compute();
		EXPECT_EQ(refused.status(), Algorithm::Error);
		EXPECT_TRUE(refused.takeOutput().empty());
	}
}
