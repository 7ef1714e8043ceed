#include <gtest/gtest.h>

#include "Support/ur_rtde/LogThrottle.h"
#include "Tests/Support/ur_rtde/LogLines.h"

using namespace ur_rtde;
using namespace std::chrono_literals;

namespace {

using Clock = LogThrottle::Clock;

/// An instant far from the clock's origin, from which the cases count.
const Clock::time_point start = Clock::time_point{} + 1h;

}  // namespace

TEST(LogThrottle, RepeatsBecomeCountsAndLinesStayWithinTheirBudget)
{
	struct Case
	{
		std::string what;
		/// Messages: key i % kinds, one every spacing, count of them.
		size_t kinds;
		size_t count;
		Clock::duration spacing;
		/// Most lines before the final flush: five a second.
		size_t maximumLines;
	};
	const Case cases[] = {
		{"one message repeated for a second", 1, 100000, 10us, 2},
		{"one message repeated for ten seconds", 1, 100000, 100us, 11},
		{"twenty kinds at one instant", 20, 20, 0us, 5},
		{"a hundred kinds over three seconds, more than the table keeps", 100, 30000, 100us, 3 * 5 + 5},
	};
	for (const Case& c : cases)
	{
		LogLines lines;
		LogThrottle throttle;
		Clock::time_point now = start;
		for (size_t i = 0; i < c.count; ++i)
		{
			const std::string key = "message " + std::to_string(i % c.kinds);
			throttle.log(LogLevel::Error, key, key + " from the controller", now);
			now += c.spacing;
		}
		const size_t beforeFlush = lines.count();
		EXPECT_LE(beforeFlush, c.maximumLines) << c.what;
		EXPECT_GE(beforeFlush, 1u) << c.what;
		throttle.flush(now);
		// Every message is in a line or a count.
		EXPECT_EQ(lines.messagesCounted(), c.count) << c.what;
	}
}

TEST(LogThrottle, SummariesComeOnceASecondWhileTheRepeatsLast)
{
	LogLines lines;
	LogThrottle throttle;
	struct Step
	{
		Clock::duration at;
		bool poll;  // else one more message
		size_t linesAfter;
	};
	const Step steps[] = {
		{0ms, false, 1},  // the first is logged at once
		{100ms, false, 1},  // a repeat is held back
		{900ms, true, 1},  // its summary is not due yet
		{1000ms, true, 2},  // now it is: "[repeated 1 more times ...]"
		{1001ms, true, 2},  // nothing left to tell
		{1500ms, false, 2},
		{2000ms, true, 3},
		{2500ms, true, 3},
		{1200ms, true, 3},  // a clock that steps back tells nothing new
		{1300ms, false, 3},
		{9000ms, true, 4},
	};
	for (const Step& step : steps)
	{
		if (step.poll)
			throttle.poll(start + step.at);
		else
			throttle.log(LogLevel::Warning, "same", "the same message", start + step.at);
		EXPECT_EQ(lines.count(), step.linesAfter) << std::chrono::duration_cast<std::chrono::milliseconds>(step.at).count();
	}
	EXPECT_EQ(lines.messagesCounted(), 4u);
	EXPECT_NE(lines.all()[1].find("the same message [repeated 1 more times in the last 0.9 s]"), std::string::npos)
		<< lines.all()[1];
}
