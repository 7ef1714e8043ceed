/*
 * Keeps the state at each segment boundary so that sampling, mapping and limit checks read stored
 * values instead of integrating again. Call reset first, then append segments (in the header),
 * then optionally setFinalState; sample and extremes read the result.
 */
#include "Support/ruckig/Profile.h"

#include <algorithm>
#include <cmath>

namespace ruckig {

void Profile::reset(double position, double velocity, double acceleration)
{
	// A count of zero means only index 0, the start state, is in use.
	m_count = 0;
	m_startTime[0] = 0.0;
	m_position[0] = position;
	m_velocity[0] = velocity;
	m_acceleration[0] = acceleration;
}

void Profile::setFinalState(double position, double velocity, double acceleration)
{
	// Overwrites the end state at index m_count, so any later append would integrate from the
	// replaced values.
	m_position[m_count] = position;
	m_velocity[m_count] = velocity;
	m_acceleration[m_count] = acceleration;
}

Profile Profile::mapped(double offset, double factor) const
{
	Profile result = *this;
	for (std::size_t i = 0; i <= m_count; ++i)
	{
		result.m_position[i] = offset + factor * m_position[i];
		result.m_velocity[i] = factor * m_velocity[i];
		result.m_acceleration[i] = factor * m_acceleration[i];
	}
	for (std::size_t i = 0; i < m_count; ++i)
		result.m_jerk[i] = factor * m_jerk[i];
	return result;
}

void Profile::sample(double time, double& position, double& velocity, double& acceleration) const
{
	std::size_t i = 0;
	double jerk = 0.0;
	// At or past the end, the final state is held with zero jerk.
	if (time >= m_startTime[m_count])
	{
		i = m_count;
	}
	else
	{
		while (i + 1 < m_count && time >= m_startTime[i + 1])
			++i;
		jerk = m_jerk[i];
	}
	// A time before the start clamps to the start state.
	const double t = std::max(0.0, time - m_startTime[i]);
	const double v = m_velocity[i];
	const double a = m_acceleration[i];
	position = m_position[i] + t * (v + t * (a * 0.5 + t * jerk * (1.0 / 6.0)));
	velocity = v + t * (a + t * jerk * 0.5);
	acceleration = a + t * jerk;
}

void Profile::extremes(double& maxAbsVelocity, double& maxAbsAcceleration) const
{
	maxAbsVelocity = std::abs(m_velocity[0]);
	maxAbsAcceleration = std::abs(m_acceleration[0]);
	for (std::size_t i = 0; i < m_count; ++i)
	{
		const double a = m_acceleration[i];
		const double j = m_jerk[i];
		maxAbsVelocity = std::max(maxAbsVelocity, std::abs(m_velocity[i + 1]));
		maxAbsAcceleration = std::max(maxAbsAcceleration, std::abs(m_acceleration[i + 1]));
		// The velocity has an extremum inside the segment where the acceleration crosses zero.
		if (j != 0.0)
		{
			// The time where a + j t crosses zero: a = 2, j = -1 gives t = 2, counted only if the
			// segment is longer than 2.
			const double t = -a / j;
			if (t > 0.0 && t < m_startTime[i + 1] - m_startTime[i])
				maxAbsVelocity = std::max(maxAbsVelocity, std::abs(m_velocity[i] + t * (a + t * j / 2.0)));
		}
	}
}

}  // namespace ruckig
