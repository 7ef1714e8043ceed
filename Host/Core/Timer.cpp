/*
 * Implements the nesting stopwatch through a depth counter, where only the transitions between 0
 * and 1 touch the clock.
 */
#include "Host/Core/Timer.h"

namespace Kestrova {

Timer::Timer(bool startNow)
{
	if (startNow)
	{
		start();
	}
}

void Timer::start()
{
	// Only the outermost start records the start time; inner starts just raise the depth.
	if (m_depth++ == 0)
	{
		m_runningSince = Clock::now();
	}
}

void Timer::pause()
{
	if (m_depth == 0)
	{
		return;
	}
	if (--m_depth == 0)
	{
		// The run is added only when the depth returns to zero.
		m_accumulated += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - m_runningSince);
	}
}

void Timer::reset()
{
	m_accumulated = std::chrono::nanoseconds{0};
	if (isRunning())
	{
		// The current run restarts now, so its earlier part is dropped together with the
		// accumulated time.
		m_runningSince = Clock::now();
	}
}

std::chrono::nanoseconds Timer::elapsed() const
{
	if (!isRunning())
	{
		return m_accumulated;
	}
	return m_accumulated + std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - m_runningSince);
}

double Timer::elapsedMilliseconds() const
{
	return std::chrono::duration<double, std::milli>(elapsed()).count();
}

}  // namespace Kestrova
