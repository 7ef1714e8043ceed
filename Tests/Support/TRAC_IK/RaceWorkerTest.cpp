/*
 * Tests RaceWorker, which runs a job on its own thread: finish waits for a job that has started,
 * and no job stops halfway.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Support/TRAC_IK/RaceWorker.h"

using namespace TRAC_IK;

TEST(RaceWorker, FinishWaitsForARunningJobOnTheWorkerThread)
{
	RaceWorker worker;
	std::atomic<bool> started{false};
	bool done = false;
	std::thread::id jobThread;
	worker.start([&] {
		jobThread = std::this_thread::get_id();
		started = true;
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
		done = true;
	});
	// Waiting until the job has begun makes finish meet a running job.
	while (!started)
		std::this_thread::yield();
	worker.finish();
	EXPECT_TRUE(done);
	EXPECT_NE(jobThread, std::this_thread::get_id());
}

TEST(RaceWorker, EachJobRunsWholeOrNotAtAllOverManyRounds)
{
	RaceWorker worker;
	int begun = 0;
	int ended = 0;
	for (int round = 0; round < 2000; ++round)
	{
		worker.start([&] {
			++begun;
			++ended;
		});
		worker.finish();
		ASSERT_EQ(begun, ended);
	}
	// Fewer than 2000 runs are allowed: a job may be skipped, never cut off.
	EXPECT_LE(begun, 2000);
}
