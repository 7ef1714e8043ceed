/*
 * Eight threads request the tables for 30 to 49 points at the same moment. The test expects every
 * thread to get the same table per point count as thread 0, so concurrent first requests must not
 * build duplicates.
 */
#include <gtest/gtest.h>

#include "Source/MotionPlanning/GLCollocationData.h"

#include <thread>
#include <vector>

using namespace Kestrova::Robotics::MotionPlanning::Collocation;

TEST(CollocationThreadingTest, ConcurrentFirstRequestsShareOneTable)
{
	constexpr int threadCount = 8;
	std::vector<const GLCollocationData*> seen(threadCount * 20);
	std::vector<std::thread> threads;
	for (int t = 0; t < threadCount; ++t)
	{
		threads.emplace_back([t, &seen] {
			for (int n = 0; n < 20; ++n)
			{
				// Each thread writes only its own 20 slots, and all threads are joined before the
				// slots are read.
				seen[t * 20 + n] = collocationData(30 + n).get();
			}
		});
	}
	for (std::thread& thread : threads)
	{
		thread.join();
	}
	for (int t = 1; t < threadCount; ++t)
	{
		for (int n = 0; n < 20; ++n)
		{
			EXPECT_EQ(seen[t * 20 + n], seen[n]);
		}
	}
}
