/*
 * Wraps an unsigned count of milliseconds with arithmetic and comparisons, and converts to and
 * from std::chrono millisecond durations. Every operation works directly on that count, so results
 * follow unsigned 64-bit integer rules.
 */
#pragma once

#include <chrono>
#include <cstdint>

namespace franka {

/// A span of robot time with millisecond resolution: the robot controller's
/// clock since it started, and the period between two control-loop calls.
class Duration
{
public:
	Duration() noexcept = default;
	explicit Duration(std::uint64_t milliseconds) noexcept
		: m_milliseconds(milliseconds)
	{}
	// Implicit, so a std::chrono millisecond duration with an unsigned count can be passed
	// wherever a Duration is expected.
	Duration(std::chrono::duration<std::uint64_t, std::milli> duration) noexcept
		: m_milliseconds(duration.count())
	{}

	operator std::chrono::duration<std::uint64_t, std::milli>() const noexcept
	{
		return std::chrono::duration<std::uint64_t, std::milli>(m_milliseconds);
	}
	// Converts through double: 1500 ms gives 1.5.
	double toSec() const noexcept { return static_cast<double>(m_milliseconds) / 1000.0; }
	std::uint64_t toMSec() const noexcept { return m_milliseconds; }

	Duration operator+(const Duration& other) const noexcept { return Duration(m_milliseconds + other.m_milliseconds); }
	// Unsigned: subtracting a longer duration wraps around modulo 2^64 instead of going negative,
	// so 1 ms minus 2 ms gives 2^64 − 1 ms.
	Duration operator-(const Duration& other) const noexcept { return Duration(m_milliseconds - other.m_milliseconds); }
	Duration& operator+=(const Duration& other) noexcept
	{
		m_milliseconds += other.m_milliseconds;
		return *this;
	}
	Duration& operator-=(const Duration& other) noexcept
	{
		m_milliseconds -= other.m_milliseconds;
		return *this;
	}
	Duration operator*(std::uint64_t factor) const noexcept { return Duration(m_milliseconds * factor); }
	Duration& operator*=(std::uint64_t factor) noexcept
	{
		m_milliseconds *= factor;
		return *this;
	}
	// Integer quotient of the two counts, truncated: 2500 ms / 1000 ms gives 2; other must not be
	// zero.
	std::uint64_t operator/(const Duration& other) const noexcept { return m_milliseconds / other.m_milliseconds; }
	// Truncates as well: 5 ms / 2 gives 2 ms.
	Duration operator/(std::uint64_t divisor) const noexcept { return Duration(m_milliseconds / divisor); }
	Duration& operator/=(std::uint64_t divisor) noexcept
	{
		m_milliseconds /= divisor;
		return *this;
	}

	bool operator==(const Duration& other) const noexcept { return m_milliseconds == other.m_milliseconds; }
	bool operator!=(const Duration& other) const noexcept { return m_milliseconds != other.m_milliseconds; }
	bool operator<(const Duration& other) const noexcept { return m_milliseconds < other.m_milliseconds; }
	bool operator<=(const Duration& other) const noexcept { return m_milliseconds <= other.m_milliseconds; }
	bool operator>(const Duration& other) const noexcept { return m_milliseconds > other.m_milliseconds; }
	bool operator>=(const Duration& other) const noexcept { return m_milliseconds >= other.m_milliseconds; }

private:
	std::uint64_t m_milliseconds = 0;
};

}  // namespace franka
