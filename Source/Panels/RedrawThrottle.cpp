/*
 * Implements the lock-free redraw gate as one atomic nanosecond timestamp that each accepted call
 * replaces, with two process-wide instances.
 */
#include "Source/Panels/RedrawThrottle.h"

namespace Kestrova {
namespace Robotics {

RedrawThrottle::RedrawThrottle(std::chrono::nanoseconds minimumGap)
	: m_minimumGap(minimumGap.count())
{}

bool RedrawThrottle::accept(Clock::time_point now)
{
	const std::int64_t nowNs = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
	std::int64_t last = m_last.load();
	if (last == unset)
	{
		// Whichever thread wins this exchange, this call returns false.
		m_last.compare_exchange_strong(last, nowNs);
		return false;
	}
	const std::int64_t passed = nowNs - last;
	// A negative gap skips this test. Example: with a 10 ms gap and the last accept at 100 ms, a
	// call at 105 ms is refused and one at 112 ms is accepted.
	if (passed >= 0 && passed < m_minimumGap)
		return false;
	return m_last.compare_exchange_strong(last, nowNs);
}

RedrawThrottle& RedrawThrottle::streamPanels()
{
	static RedrawThrottle throttle(std::chrono::milliseconds(10));
	return throttle;
}

RedrawThrottle& RedrawThrottle::urStreamWidgets()
{
	static RedrawThrottle throttle(std::chrono::milliseconds(10));
	return throttle;
}

}  // namespace Robotics
}  // namespace Kestrova
