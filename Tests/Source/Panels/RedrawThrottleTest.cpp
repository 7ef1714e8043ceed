#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Source/Panels/RedrawThrottle.h"

using namespace Kestrova::Robotics;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

TEST(RedrawThrottle, DrawsAtMostOncePerTenMillisecondsAndNeverOnTheFirstData)
{
	RedrawThrottle throttle(milliseconds(10));
	const RedrawThrottle::Clock::time_point start = RedrawThrottle::Clock::now();
	struct Row
	{
		nanoseconds at;  // since the first data
		bool drawn;
	};
	const Row rows[] = {
		{nanoseconds(0), false},  // the first data only starts the clock
		{microseconds(1), false},
		{milliseconds(5), false},
		{nanoseconds(9'999'999), false},
		{milliseconds(10), true},  // 10 ms after the start
		{milliseconds(15), false},
		{nanoseconds(19'999'999), false},
		{milliseconds(20), true},
		{milliseconds(20), false},  // a second publisher at the same instant
		{milliseconds(45), true},  // a long pause draws once
		{milliseconds(46), false},
		{milliseconds(30), true},  // the clock stepped back: draw and restart from there
		{milliseconds(35), false},
		{milliseconds(40), true},
	};
	for (const Row& row : rows)
		EXPECT_EQ(throttle.accept(start + std::chrono::duration_cast<RedrawThrottle::Clock::duration>(row.at)), row.drawn)
			<< std::chrono::duration_cast<microseconds>(row.at).count() << " us";
}

TEST(RedrawThrottle, PublishersOnManyThreadsAtOneInstantDrawOnce)
{
	RedrawThrottle throttle(milliseconds(10));
	const RedrawThrottle::Clock::time_point start = RedrawThrottle::Clock::now();
	throttle.accept(start);
	const RedrawThrottle::Clock::time_point later = start + milliseconds(11);
	std::atomic<int> drawn{0};
	std::vector<std::thread> publishers;
	for (int i = 0; i < 8; ++i)
		publishers.emplace_back([&] {
			for (int n = 0; n < 1000; ++n)
				if (throttle.accept(later))
					++drawn;
		});
	for (auto& publisher : publishers)
		publisher.join();
	EXPECT_EQ(drawn.load(), 1);
}
