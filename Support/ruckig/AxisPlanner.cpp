/*
 * Plans one axis's jerk-limited motion from a start state to a target state in a given duration.
 * prepare must run first: it resets the caches and asks the solver for the fastest profile, whose
 * duration is the minimum. nextFeasibleDuration moves a wanted duration onto one the axis can
 * reach. plan builds the profile from the fastest profile, a sorted list of target-reaching
 * profiles, or a blend of the two extreme profiles at that duration. reachesTarget checks each
 * result.
 */
#include "Support/ruckig/AxisPlanner.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ruckig {

namespace {
constexpr double infinity = std::numeric_limits<double>::infinity();

/// Durations this close count as one.
double durationTolerance(double duration)
{
	// Relative, with an absolute floor: for a duration of 10 the tolerance is 1.1e-11.
	return 1e-12 * (1.0 + duration);
}
}  // namespace

bool AxisPlanner::prepare(const AxisState& start, const AxisState& target, const AxisLimits& limits)
{
	m_start = start;
	m_target = target;
	m_limits = limits;
	// -1 invalidates the cached extremes for any nonnegative duration, and the solution list is
	// marked stale.
	m_extremes.duration = -1.0;
	m_solutionCount = 0;
	m_allSolutionsFound = false;
	m_solver.reset(start, target, limits);
	const bool found = m_solver.fastest(m_fastest);
	// Infinity marks an axis with no profile at all, and nextFeasibleDuration then answers
	// infinity.
	m_minimumDuration = found ? m_fastest.duration : infinity;
	return found;
}

double AxisPlanner::positionTolerance() const
{
	// 1e-9 of the largest of 1 and both positions; for example, start 0 and target 2000 give 2e-6.
	return 1e-9 * std::max({1.0, std::abs(m_start.position), std::abs(m_target.position)});
}

const AxisPlanner::Extremes& AxisPlanner::extremesAt(double duration) const
{
	if (m_extremes.duration != duration)
	{
		m_extremes.duration = duration;
		m_extremes.found = m_solver.extremesAt(duration, m_extremes.forward, m_extremes.backward);
	}
	return m_extremes;
}

bool AxisPlanner::feasibleAt(double duration) const
{
	const Extremes& extremes = extremesAt(duration);
	const double tolerance = positionTolerance();
	// Feasible when the target lies between the furthest positions reached backward and forward at
	// that duration, widened by the tolerance.
	return extremes.found && extremes.backward.position - tolerance <= m_target.position &&
		m_target.position <= extremes.forward.position + tolerance;
}

void AxisPlanner::findAllSolutions() const
{
	if (m_allSolutionsFound)
		return;
	m_allSolutionsFound = true;
	m_solutionCount = m_solver.reachingTarget(m_solutions.data());
	// Sorting by duration lets the gap search stop at the shortest solution longer than the one
	// asked for.
	std::sort(m_solutions.begin(), m_solutions.begin() + std::ptrdiff_t(m_solutionCount),
		[](const ShapeProfile& a, const ShapeProfile& b) { return a.duration < b.duration; });
}

double AxisPlanner::nextFeasibleDuration(double duration) const
{
	if (!std::isfinite(m_minimumDuration))
		return infinity;
	// Anything up to the minimum is raised to it: with a minimum of 2, asking for 1.5 gives 2.
	if (duration <= m_minimumDuration + durationTolerance(duration))
		return std::max(duration, m_minimumDuration);
	if (feasibleAt(duration))
		return duration;
	// Inside a gap, which ends at the next solution.
	findAllSolutions();
	for (std::size_t i = 0; i < m_solutionCount; ++i)
	{
		if (m_solutions[i].duration > duration)
			return m_solutions[i].duration;
	}
	return duration;
}

bool AxisPlanner::plan(double duration, Profile& profile) const
{
	const double tolerance = durationTolerance(duration);
	// Exact profiles are tried first: the fastest, then the solutions if already computed; only
	// after that are the extremes blended.
	if (std::abs(m_minimumDuration - duration) <= tolerance && build(m_fastest, profile))
		return true;
	if (m_allSolutionsFound)
	{
		for (std::size_t i = 0; i < m_solutionCount; ++i)
		{
			if (std::abs(m_solutions[i].duration - duration) <= tolerance && build(m_solutions[i], profile))
				return true;
		}
	}
	const Extremes& extremes = extremesAt(duration);
	if (!extremes.found)
		return false;
	const ShapeProfile& forward = extremes.forward;
	const ShapeProfile& backward = extremes.backward;
	const double positionTolerance = this->positionTolerance();
	if (m_target.position < backward.position - positionTolerance || m_target.position > forward.position + positionTolerance)
		return false;
	const double span = forward.position - backward.position;
	// Places the target between the extremes: backward 1, forward 3 and target 2.5 give 0.75 of
	// forward; a zero span takes forward alone.
	const double weight = span > 0.0 ? std::clamp((m_target.position - backward.position) / span, 0.0, 1.0) : 1.0;
	return blend(forward, backward, weight, profile);
}

bool AxisPlanner::blend(const ShapeProfile& forward, const ShapeProfile& backward, double weight, Profile& profile) const
{
	// Both start at the same state and last equally long; weighting their jerks at
	// every instant weights their states, so the blend ends on the weighted positions.
	struct Breaks
	{
		double end[ShapeProfile::MaxSegments];
		double jerk[ShapeProfile::MaxSegments];
		std::size_t count = 0;

		explicit Breaks(const ShapeProfile& shape)
		{
			double time = 0.0;
			for (std::size_t i = 0; i < shape.count; ++i)
			{
				// Zero, negative and NaN durations add no break.
				if (!(shape.segments[i].duration > 0.0))
					continue;
				time += shape.segments[i].duration;
				end[count] = time;
				jerk[count++] = shape.segments[i].jerk;
			}
		}
	};
	const Breaks a(forward);
	const Breaks b(backward);
	profile.reset(m_start.position, m_start.velocity, m_start.acceleration);
	// Ends closer than this are one: no sliver segment between them.
	const double tolerance = 1e-14 * (1.0 + forward.duration);
	std::size_t i = 0;
	std::size_t k = 0;
	double time = 0.0;
	while (i < a.count || k < b.count)
	{
		// Merges both break lists: each span between successive breaks gets one segment whose jerk
		// weights the two current jerks, and a finished profile counts as jerk 0.
		const double next = std::min(i < a.count ? a.end[i] : infinity, k < b.count ? b.end[k] : infinity);
		if (next > time)
		{
			if (profile.segmentCount() == Profile::MaxSegments)
				return false;
			const double jerk = weight * (i < a.count ? a.jerk[i] : 0.0) + (1.0 - weight) * (k < b.count ? b.jerk[k] : 0.0);
			profile.append(next - time, jerk);
		}
		time = next;
		while (i < a.count && a.end[i] <= time + tolerance)
			++i;
		while (k < b.count && b.end[k] <= time + tolerance)
			++k;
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
	// The final position must lie within 1e-8 of the position scale (start 0 and target 5 give
	// 5e-8), and velocity and acceleration within 1e-8 of their limit or of 1, whichever is
	// larger.
	const bool reached = std::isfinite(profile.duration()) &&
		std::abs(profile.finalPosition() - m_target.position) <= 1e-8 * positionScale &&
		std::abs(profile.finalVelocity() - m_target.velocity) <= 1e-8 * std::max(1.0, m_limits.velocity) &&
		std::abs(profile.finalAcceleration() - m_target.acceleration) <= 1e-8 * std::max(1.0, m_limits.acceleration);
	if (!reached)
		return false;
	// Snaps the end onto the exact target, removing the small error just accepted.
	profile.setFinalState(m_target.position, m_target.velocity, m_target.acceleration);
	return true;
}

}  // namespace ruckig
