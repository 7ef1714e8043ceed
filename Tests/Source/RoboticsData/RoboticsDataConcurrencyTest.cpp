/*
 * Loads every mesh once as a reference and then has four threads query all meshes three times
 * each. Each thread counts byte mismatches or missing results in its own slot, and the slots are
 * checked only after all threads join.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Host/Core/ResourceRepository.h"
#include "Tests/Source/RoboticsData/EmbeddedResources.h"

using namespace Kestrova;
using namespace Kestrova::Robotics::Testing;

// The mesh loaders query the repository from several threads at once.
TEST(RoboticsDataRepository, ConcurrentQueriesAgree)
{
	const auto names = expectedMeshNames();
	// The reference is read on the main thread before any worker starts.
	std::vector<ByteBuffer> reference;
	for (const auto& name : names)
		reference.push_back(*Resource::query("RoboticsData", name));

	// One counter per thread, so no two threads write the same element; they are read only after
	// join.
	std::vector<int> mismatches(4, 0);
	std::vector<std::thread> threads;
	for (size_t t = 0; t < mismatches.size(); ++t)
	{
		threads.emplace_back([&, t] {
			for (int round = 0; round < 3; ++round)
				for (size_t i = 0; i < names.size(); ++i)
				{
					// Offsetting by 7·t makes each thread start on a different mesh, e.g. thread 2
					// begins at index 14, so different names are queried at the same moment.
					auto bytes = Resource::query("RoboticsData", names[(i + t * 7) % names.size()]);
					if (!bytes || *bytes != reference[(i + t * 7) % names.size()])
						++mismatches[t];
				}
		});
	}
	for (auto& thread : threads)
		thread.join();
	for (int count : mismatches)
		EXPECT_EQ(count, 0);
}
