#include "Support/ruckig/AxisPlanner.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ruckig {

namespace {
constexpr double infinity = std::numeric_limits<double>::infinity();
}  // namespace

bool AxisPlanner::prepare(const AxisState& start, const AxisState& target, const AxisLimits& limits)
{
	m_start = start;
	m_target = target;
	m_limits = limits;
	m_minimumDuration = infinity;
	m_durationCount = 0;
	m_solver.reset(start, target, limits);
	m_fastestCount = m_solver.reachingTarget(m_fastest.data());
	if (m_fastestCount == 0)
		return false;
	// Sorted by duration through indices: the profiles themselves are large.
	for (std::size_t i = 0; i < m_fastestCount; ++i)
		m_order[i] = i;
	std::sort(m_order.begin(), m_order.begin() + std::ptrdiff_t(m_fastestCount),
		[this](std::size_t a, std::size_t b) { return m_fastest[a].duration < m_fastest[b].duration; });
	m_minimumDuration = m_fastest[m_order[0]].duration;

	// Between two neighbouring solutions the axis is either free or blocked
	// throughout; which one is read only when a duration falls in between.
	m_durationCount = 0;
	for (std::size_t i = 0; i < m_fastestCount; ++i)
	{
		const double next = m_fastest[m_order[i]].duration;
		if (m_durationCount > 0 && next - m_durations[m_durationCount - 1] <= 1e-12 * (1.0 + next))
			continue;
		m_gaps[m_durationCount] = Gap::Unknown;
		m_durations[m_durationCount++] = next;
	}
	return true;
}

bool AxisPlanner::feasibleAt(double duration) const
{
	ShapeProfile forward;
	ShapeProfile backward;
	if (!m_solver.extremesAt(duration, forward, backward))
		return false;
	const double tolerance = 1e-9 * std::max({1.0, std::abs(m_start.position), std::abs(m_target.position)});
	return backward.position - tolerance <= m_target.position && m_target.position <= forward.position + tolerance;
}

double AxisPlanner::nextFeasibleDuration(double duration) const
{
	if (m_durationCount == 0)
		return infinity;
	const double tolerance = 1e-12 * (1.0 + duration);
	if (duration <= m_durations[0] + tolerance)
		return std::max(duration, m_durations[0]);
	for (std::size_t k = 0; k + 1 < m_durationCount; ++k)
	{
		const double low = m_durations[k];
		const double high = m_durations[k + 1];
		if (duration > high + tolerance)
			continue;
		if (duration <= low + tolerance || duration >= high - tolerance)
			return duration;
		if (m_gaps[k] == Gap::Unknown)
			m_gaps[k] = feasibleAt(0.5 * (low + high)) ? Gap::Free : Gap::Blocked;
		return m_gaps[k] == Gap::Free ? duration : high;
	}
	return duration;
}

bool AxisPlanner::plan(double duration, Profile& profile) const
{
	const double tolerance = 1e-12 * (1.0 + duration);
	for (std::size_t i = 0; i < m_fastestCount; ++i)
	{
		if (std::abs(m_fastest[i].duration - duration) <= tolerance && build(m_fastest[i], profile))
			return true;
	}
	ShapeProfile forward;
	ShapeProfile backward;
	if (!m_solver.extremesAt(duration, forward, backward))
		return false;
	const double positionTolerance = 1e-9 * std::max({1.0, std::abs(m_start.position), std::abs(m_target.position)});
	if (m_target.position < backward.position - positionTolerance || m_target.position > forward.position + positionTolerance)
		return false;
	const double span = forward.position - backward.position;
	const double weight = span > 0.0 ? std::clamp((m_target.position - backward.position) / span, 0.0, 1.0) : 1.0;
	return blend(forward, backward, weight, profile);
}

bool AxisPlanner::blend(const ShapeProfile& forward, const ShapeProfile& backward, double weight, Profile& profile) const
{
	// Both start at the same state and last equally long; weighting their jerks at
	// every instant weights their states, so the blend ends on the weighted positions.
	profile.reset(m_start.position, m_start.velocity, m_start.acceleration);
	std::size_t i = 0;
	std::size_t k = 0;
	double endForward = forward.count > 0 ? forward.segments[0].duration : 0.0;
	double endBackward = backward.count > 0 ? backward.segments[0].duration : 0.0;
	double time = 0.0;
	const double tolerance = 1e-14 * (1.0 + forward.duration);
	while (i < forward.count || k < backward.count)
	{
		const double jerkForward = i < forward.count ? forward.segments[i].jerk : 0.0;
		const double jerkBackward = k < backward.count ? backward.segments[k].jerk : 0.0;
		const double next = std::min(i < forward.count ? endForward : infinity, k < backward.count ? endBackward : infinity);
		if (next > time)
		{
			if (profile.segmentCount() == Profile::MaxSegments)
				return false;
			profile.append(next - time, weight * jerkForward + (1.0 - weight) * jerkBackward);
		}
		time = next;
		while (i < forward.count && endForward <= time + tolerance)
		{
			if (++i < forward.count)
				endForward += forward.segments[i].duration;
		}
		while (k < backward.count && endBackward <= time + tolerance)
		{
			if (++k < backward.count)
				endBackward += backward.segments[k].duration;
		}
	}
	return reachesTarget(profile);
}

bool AxisPlanner::build(const ShapeProfile& shape, Profile& profile) const
{
	profile.reset(m_start.position, m_start.velocity, m_start.acceleration);
	for (std::size_t i = 0; i < shape.count; ++i)
		profile.append(shape.segments[i].duration, shape.segments[i].jerk);
	return reachesTarget(profile);
}

bool AxisPlanner::reachesTarget(Profile& profile) const
{
	// The closed forms are checked by integrating the profile they describe.
	const double positionScale = std::max({1.0, std::abs(m_start.position), std::abs(m_target.position)});
	const bool reached = std::isfinite(profile.duration()) &&
		std::abs(profile.finalPosition() - m_target.position) <= 1e-8 * positionScale &&
		std::abs(profile.finalVelocity() - m_target.velocity) <= 1e-8 * std::max(1.0, m_limits.velocity) &&
		std::abs(profile.finalAcceleration() - m_target.acceleration) <= 1e-8 * std::max(1.0, m_limits.acceleration);
	if (!reached)
		return false;
	profile.setFinalState(m_target.position, m_target.velocity, m_target.acceleration);
	return true;
}

}  // namespace ruckig
