#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

#include "Support/ruckig/Profile.h"

namespace ruckig {

/// The planned motion of all axes, sampled analytically at any time from its start.
template <std::size_t DOFs>
class Trajectory
{
public:
	using Vector = std::array<double, DOFs>;

	/// Time at which the last axis reaches its target.
	double get_duration() const { return m_duration; }

	/// Time at which each axis reaches its own target.
	Vector get_axis_durations() const
	{
		Vector result{};
		for (std::size_t i = 0; i < DOFs; ++i)
			result[i] = m_finishes[i] ? m_profiles[i].duration() : 0.0;
		return result;
	}

	/// At the duration every axis that finishes is at its target exactly, even
	/// where its own profile ends a rounding error earlier or later.
	void at_time(double time, Vector& position, Vector& velocity, Vector& acceleration) const
	{
		for (std::size_t i = 0; i < DOFs; ++i)
		{
			const bool pastEnd = m_finishes[i] && time >= m_duration;
			const double axisTime = pastEnd ? m_profiles[i].duration() + (time - m_duration) : time;
			m_profiles[i].sample(axisTime, position[i], velocity[i], acceleration[i]);
		}
	}

	/// The profile of one axis, for the caller to plan in place; `finishes` is false
	/// for an axis that is not controlled and so never counts towards the duration.
	Profile& profile_to_plan(std::size_t axis, bool finishes)
	{
		m_finishes[axis] = finishes;
		return m_profiles[axis];
	}
	void update_duration()
	{
		m_duration = 0.0;
		for (std::size_t i = 0; i < DOFs; ++i)
		{
			if (m_finishes[i])
				m_duration = std::max(m_duration, m_profiles[i].duration());
		}
	}
	const Profile& profile(std::size_t axis) const { return m_profiles[axis]; }

private:
	std::array<Profile, DOFs> m_profiles{};
	std::array<bool, DOFs> m_finishes{};
	double m_duration = 0.0;
};

}  // namespace ruckig
