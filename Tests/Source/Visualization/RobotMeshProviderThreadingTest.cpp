/*
 * Eight threads make twenty requests each through the shared provider. They rotate over five
 * references: a PLY file, a two-triangle Collada file, both meshes of one data file, and an
 * embedded resource. A request fails when it returns nothing, an empty mesh or the wrong face
 * count. The counter is atomic because every thread adds to it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Host/Geometry/KestrovaFile.h"
#include "Source/Visualization/RobotMeshProvider.h"
#include "Tests/Source/Visualization/MeshFixtures.h"
#include "Tests/TestSupport/TemporaryDirectory.h"

using namespace Kestrova;
using namespace Kestrova::Robotics::Testing;

// The visualisation's eight loader threads ask for the meshes of a robot at once;
// several robots share references. Every caller must get a complete copy.
TEST(RobotMeshProviderThreadingTest, LoaderThreadsShareTheCache)
{
	registerPathHandlersOnce();
	Kestrova::Testing::TemporaryDirectory directory;
	OwningDataList list;
	for (int i = 0; i < 2; ++i)
		list.add(Mesh::createFromArrays({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {}, {}, {}, {{0, 1, 2}, {0, 2, 3}}));
	const auto dataFile = KestrovaFile::write(list.asDataList());
	const std::string scene = directory.write("scene.ksv", std::string(dataFile->begin(), dataFile->end()));
	// The number is the expected face count; 0 skips that check and leaves only the test for an
	// empty mesh.
	const std::vector<std::pair<std::string, size_t>> references = {
		{directory.write("a.ply", plyTriangle({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})), 1},
		{directory.write("b.dae", collada({colladaTriangle(), colladaTriangle({1, 0, 0})}, "<up_axis>Z_UP</up_axis>")), 2},
		{scene + ":mesh0", 2},
		{scene + ":mesh1", 2},
		{"robres://Robots/franka/franka_description/meshes/visual/link1.ply", 0},
	};

	std::atomic<int> failures{0};
	std::vector<std::thread> threads;
	for (int t = 0; t < 8; ++t)
		threads.emplace_back([&, t] {
			for (int round = 0; round < 20; ++round)
			{
				// Thread t starts at reference t mod 5, so threads 0 and 5 ask for the same
				// reference in every round.
				const auto& [reference, faces] = references[(t + round) % references.size()];
				auto mesh = RobotMeshProvider::get().getMesh(reference, true);
				if (!mesh || (faces > 0 && mesh->numberOfFaces() != faces) || mesh->empty())
					++failures;
				else
					mesh->setColor({1, 0, 0});  // each copy is the caller's own
			}
		});
	for (auto& thread : threads)
		thread.join();
	EXPECT_EQ(failures.load(), 0);
}
