/*
 * Builds the profile once from distance, speed and acceleration. position and velocity then answer
 * for any time from the stored peak speed, acceleration and ramp time.
 */
#include "Support/ur_rtde/simulation/TrapezoidProfile.h"

#include <algorithm>
#include <cmath>

namespace ur_rtde {
namespace simulation {

TrapezoidProfile::TrapezoidProfile(double distance, double speed, double acceleration, double duration)
	: m_distance(std::max(0.0, distance))
{
	if (m_distance <= 0.0)
		return;
	double v = speed;
	double a = acceleration;
	// The two ramps together cover v²/a. For example, with distance 1, v 0.5 and a 1: 1 ≥ 0.25, so
	// the duration is 1/0.5 + 0.5/1 = 2.5 s.
	if (m_distance >= v * v / a)
		m_duration = m_distance / v + v / a;
	else
	{
		// The path is too short to cruise, so the peak is √(d·a). For example, d 0.1 and a 1 give
		// a peak of 0.316 and a duration of 0.632 s.
		v = std::sqrt(m_distance * a);
		m_duration = 2.0 * m_distance / v;
	}
	if (duration > 0.0)
	{
		// Same shape, stretched in time: speed scales with 1/k, acceleration with 1/k².
		const double k = duration / m_duration;
		v /= k;
		a /= k * k;
		m_duration = duration;
	}
	m_peakSpeed = v;
	m_acceleration = a;
	m_rampTime = v / a;
}

double TrapezoidProfile::position(double t) const
{
	// A zero-length profile has zero duration and is always at its end.
	if (m_duration <= 0.0)
		return m_distance;
	t = std::clamp(t, 0.0, m_duration);
	if (t < m_rampTime)
		return 0.5 * m_acceleration * t * t;
	const double rampDistance = 0.5 * m_peakSpeed * m_rampTime;
	if (t <= m_duration - m_rampTime)
		return rampDistance + m_peakSpeed * (t - m_rampTime);
	const double left = m_duration - t;
	return m_distance - 0.5 * m_acceleration * left * left;
}

double TrapezoidProfile::velocity(double t) const
{
	if (m_duration <= 0.0 || t <= 0.0 || t >= m_duration)
		return 0.0;
	if (t < m_rampTime)
		return m_acceleration * t;
	if (t <= m_duration - m_rampTime)
		return m_peakSpeed;
	return m_acceleration * (m_duration - t);
}

}  // namespace simulation
}  // namespace ur_rtde
