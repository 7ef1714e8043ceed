#pragma once

#include <chrono>
#include <cstdint>

namespace Kestrova {

/// Stopwatch that accumulates the time spent between start() and pause().
///
/// Starts nest: a start() while the timer runs opens an inner run, and only the
/// matching outermost pause() stops the clock, so code that times a call which
/// times itself again does not count the inner span twice. A pause() without a
/// running timer does nothing.
///
/// Not thread-safe: one timer is driven by one thread at a time.
class Timer
{
public:
	using Clock = std::chrono::steady_clock;

	/// Keeps the timer running for the lifetime of the object, also when the
	/// timed code throws.
	class Scope
	{
	public:
		explicit Scope(Timer& timer)
			: m_timer(timer)
		{
			m_timer.start();
		}
		~Scope() { m_timer.pause(); }
		Scope(const Scope&) = delete;
		Scope& operator=(const Scope&) = delete;

	private:
		Timer& m_timer;
	};

	explicit Timer(bool startNow = false);

	void start();
	void pause();
	/// Clears the accumulated time; a running timer goes on from now.
	void reset();

	bool isRunning() const { return m_depth > 0; }
	/// Accumulated time, including the current run when the timer runs.
	std::chrono::nanoseconds elapsed() const;
	double elapsedMilliseconds() const;

private:
	Clock::time_point m_runningSince;
	std::chrono::nanoseconds m_accumulated{0};
	int m_depth = 0;
};

}  // namespace Kestrova
