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
	template <typename Rep, typename Period>
	explicit Duration(std::chrono::duration<Rep, Period> duration) noexcept
		: m_milliseconds(static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count()))
	{}

	double toSec() const noexcept { return static_cast<double>(m_milliseconds) / 1000.0; }
	std::uint64_t toMSec() const noexcept { return m_milliseconds; }
	std::chrono::milliseconds toChrono() const noexcept { return std::chrono::milliseconds(m_milliseconds); }

	Duration operator+(const Duration& other) const noexcept { return Duration(m_milliseconds + other.m_milliseconds); }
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
