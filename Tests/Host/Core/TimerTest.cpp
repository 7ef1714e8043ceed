/*
 * Tests Timer, which adds up time only while running. Starts nest, and each pause closes one
 * start. Timer::Scope starts the timer and stops it again when the scope ends, whether normally or
 * by an exception.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "Host/Core/Timer.h"

using namespace Kestrova;

TEST(Timer, AccumulatesOnlyWhileRunningAndNestsStarts)
{
	// Constructed with false, the timer does not start running.
	Timer timer(false);
	EXPECT_FALSE(timer.isRunning());
	EXPECT_EQ(timer.elapsed().count(), 0);

	timer.start();
	// Second start nests inside the first, so two pauses are needed to stop.
	timer.start();
	std::this_thread::sleep_for(std::chrono::milliseconds(2));
	timer.pause();
	EXPECT_TRUE(timer.isRunning()) << "the inner pause closes only the inner run";
	timer.pause();
	EXPECT_FALSE(timer.isRunning());
	const auto afterRun = timer.elapsed();
	EXPECT_GE(afterRun, std::chrono::milliseconds(2));

	std::this_thread::sleep_for(std::chrono::milliseconds(2));
	// A pause on a stopped timer adds no time.
	timer.pause();
	EXPECT_EQ(timer.elapsed(), afterRun);

	timer.reset();
	EXPECT_EQ(timer.elapsed().count(), 0);
}

TEST(Timer, ScopeStopsTheTimerWhenTheTimedCodeThrows)
{
	// Constructed with true, the timer is already running; it is paused so the Scope's own effect
	// can be seen.
	Timer timer(true);
	EXPECT_TRUE(timer.isRunning());
	timer.pause();
	try
	{
		Timer::Scope scope(timer);
		EXPECT_TRUE(timer.isRunning());
		throw std::runtime_error("timed code failed");
	}
	catch (const std::runtime_error&)
	{}
	// The exception unwound the Scope and its end stopped the timer.
	EXPECT_FALSE(timer.isRunning());
}
