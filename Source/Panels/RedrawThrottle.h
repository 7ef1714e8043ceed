#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace Kestrova {
namespace Robotics {

/// Lets through at most one redraw per minimum gap, for callers on any number
/// of threads (stream producers publishing every millisecond).
///
/// The first call only starts the clock and lets nothing through. After that a
/// call is let through when at least the gap has passed since the last one that
/// was, and restarts the clock. When two threads pass at the same moment only
/// one of them wins. A system clock that steps backwards restarts the clock and
/// lets that call through, so that a clock correction never stops the redraws.
///
/// Threads: any; the last time point is one atomic value, no lock is taken.
class RedrawThrottle
{
public:
	using Clock = std::chrono::system_clock;

	explicit RedrawThrottle(std::chrono::nanoseconds minimumGap);

	/// True when the caller should redraw now.
	bool accept(Clock::time_point now = Clock::now());

	/// The throttle shared by every robot stream management panel of the process (10 ms).
	static RedrawThrottle& streamPanels();
	/// The throttle shared by every UR stream widget of the process (10 ms).
	static RedrawThrottle& urStreamWidgets();

private:
	static constexpr std::int64_t unset = INT64_MIN;

	const std::int64_t m_minimumGap;
	std::atomic<std::int64_t> m_last{unset};
};

}  // namespace Robotics
}  // namespace Kestrova
