#include "Support/ruckig/AxisPlanner.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Support/ruckig/VelocityTransition.h"

namespace ruckig {

namespace {
constexpr double Infinity = std::numeric_limits<double>::infinity();
/// Samples of D(vc) in each interval between kinks of D; roots are bracketed between samples.
constexpr std::size_t SamplesPerInterval = 3;
constexpr std::size_t MaxBreakpoints = 9;
constexpr std::size_t MaxGridPoints = MaxBreakpoints + (MaxBreakpoints - 1) * SamplesPerInterval;

/// Illinois variant of regula falsi: keeps the root bracketed and converges
/// superlinearly. `fLow` and `fHigh` must have opposite signs.
template <typename Function>
double bracketedRoot(const Function& f, double low, double fLow, double high, double fHigh, double tolerance)
{
	int lastMoved = 0;
	double x = low;
	for (int iteration = 0; iteration < 100; ++iteration)
	{
		x = (low * fHigh - high * fLow) / (fHigh - fLow);
		if (!(x > std::min(low, high) && x < std::max(low, high)))
			x = 0.5 * (low + high);
		const double fx = f(x);
		if (std::abs(fx) <= tolerance)
			return x;
		if ((fx > 0.0) == (fHigh > 0.0))
		{
			high = x;
			fHigh = fx;
			if (lastMoved == -1)
				fLow /= 2.0;
			lastMoved = -1;
		}
		else
		{
			low = x;
			fLow = fx;
			if (lastMoved == 1)
				fHigh /= 2.0;
			lastMoved = 1;
		}
		if (std::abs(high - low) <= 1e-15 * (std::abs(low) + std::abs(high)))
			break;
	}
	return std::abs(fLow) < std::abs(fHigh) ? low : high;
}
}  // namespace

AxisPlanner::Shape AxisPlanner::shape(double cruise) const
{
	const VelocityTransition speedUp = VelocityTransition::fastest(
		m_start.velocity, m_start.acceleration, cruise, 0.0, m_limits.acceleration, m_limits.jerk);
	const VelocityTransition slowDown = VelocityTransition::fastest(
		cruise, 0.0, m_target.velocity, m_target.acceleration, m_limits.acceleration, m_limits.jerk);
	return {speedUp.duration + slowDown.duration, speedUp.distance + slowDown.distance};
}

double AxisPlanner::durationAt(double cruise) const
{
	if (cruise == 0.0)
		return Infinity;
	const Shape s = shape(cruise);
	const double cruiseDuration = (m_distance - s.distance) / cruise;
	return s.duration + std::max(0.0, cruiseDuration);
}

std::size_t AxisPlanner::findRoots(std::array<double, MaxRoots>& roots) const
{
	const double vMax = m_limits.velocity;
	const double aMax = m_limits.acceleration;
	const double jMax = m_limits.jerk;
	const double a0 = m_start.acceleration;
	const double af = m_target.acceleration;

	// D(vc) is smooth between the cruise velocities where one of the two velocity
	// changes switches between rising and falling or starts to hit the limit.
	std::array<double, MaxBreakpoints> breakpoints{};
	std::size_t count = 0;
	breakpoints[count++] = -vMax;
	breakpoints[count++] = 0.0;
	breakpoints[count++] = vMax;
	const double candidates[] = {
		m_start.velocity + std::abs(a0) * a0 / (2.0 * jMax),
		m_start.velocity + (aMax * aMax - a0 * a0 / 2.0) / jMax,
		m_start.velocity - (aMax * aMax - a0 * a0 / 2.0) / jMax,
		m_target.velocity - std::abs(af) * af / (2.0 * jMax),
		m_target.velocity - (aMax * aMax - af * af / 2.0) / jMax,
		m_target.velocity + (aMax * aMax - af * af / 2.0) / jMax,
	};
	for (double c : candidates)
	{
		if (c > -vMax && c < vMax && c != 0.0)
			breakpoints[count++] = c;
	}
	std::sort(breakpoints.begin(), breakpoints.begin() + count);

	std::array<double, MaxGridPoints> grid{};
	std::array<double, MaxGridPoints> values{};
	std::size_t points = 0;
	for (std::size_t i = 0; i < count; ++i)
	{
		if (i > 0)
		{
			const double low = breakpoints[i - 1];
			const double width = breakpoints[i] - low;
			if (width <= 0.0)
				continue;
			for (std::size_t k = 1; k <= SamplesPerInterval; ++k)
				grid[points++] = low + width * double(k) / double(SamplesPerInterval + 1);
		}
		grid[points++] = breakpoints[i];
	}
	for (std::size_t i = 0; i < points; ++i)
		values[i] = remaining(grid[i]);

	const double tolerance = 1e-15 * (1.0 + std::abs(m_distance));
	const auto f = [this](double cruise) { return remaining(cruise); };
	std::size_t found = 0;
	for (std::size_t i = 0; i < points && found < MaxRoots; ++i)
	{
		if (values[i] == 0.0)
		{
			roots[found++] = grid[i];
			continue;
		}
		if (i + 1 < points && values[i + 1] != 0.0 && (values[i] > 0.0) != (values[i + 1] > 0.0))
			roots[found++] = bracketedRoot(f, grid[i], values[i], grid[i + 1], values[i + 1], tolerance);
	}
	return found;
}

void AxisPlanner::addRange(double fastCruise, double slowCruise)
{
	if (m_rangeCount == MaxRanges)
		return;
	const double shortest = durationAt(fastCruise);
	const double longest = durationAt(slowCruise);
	if (!std::isfinite(shortest))
		return;
	m_ranges[m_rangeCount++] = {shortest, longest, fastCruise, slowCruise};
	m_minimumDuration = std::min(m_minimumDuration, shortest);
}

bool AxisPlanner::prepare(const AxisState& start, const AxisState& target, const AxisLimits& limits)
{
	m_start = start;
	m_target = target;
	m_limits = limits;
	m_distance = target.position - start.position;
	m_minimumDuration = Infinity;
	m_rangeCount = 0;

	std::array<double, MaxRoots> roots{};
	const std::size_t rootCount = findRoots(roots);
	const double vMax = limits.velocity;
	const double separation = 1e-14 * vMax;

	// A distance covered by the two velocity changes alone through vc = 0 leaves a
	// cruise at standstill, which can last as long as wanted.
	const double atZero = remaining(0.0);
	const bool zeroCruise = std::abs(atZero) <= 1e-12 * (1.0 + std::abs(m_distance));
	if (zeroCruise)
	{
		const double shortest = shape(0.0).duration;
		m_ranges[m_rangeCount++] = {shortest, Infinity, 0.0, 0.0};
		m_minimumDuration = shortest;
	}

	// Positive cruise velocities need distance left over; negative ones a surplus.
	double low = 0.0;
	for (std::size_t i = 0; i <= rootCount; ++i)
	{
		const double high = i < rootCount ? roots[i] : vMax;
		if (high <= separation || high <= low + separation)
			continue;
		if (remaining(0.5 * (low + high)) >= 0.0)
			addRange(high, low);
		low = high;
	}
	double high = 0.0;
	for (std::size_t i = rootCount + 1; i-- > 0;)
	{
		const double lowEnd = i > 0 ? roots[i - 1] : -vMax;
		if (lowEnd >= -separation || lowEnd >= high - separation)
			continue;
		if (remaining(0.5 * (lowEnd + high)) <= 0.0)
			addRange(lowEnd, high);
		high = lowEnd;
	}
	return m_rangeCount > 0;
}

double AxisPlanner::nextFeasibleDuration(double duration) const
{
	const double tolerance = 1e-12 * (1.0 + duration);
	double best = Infinity;
	for (std::size_t i = 0; i < m_rangeCount; ++i)
	{
		const DurationRange& range = m_ranges[i];
		if (range.longest + tolerance < duration)
			continue;
		best = std::min(best, std::max(duration, range.shortest));
	}
	return best;
}

bool AxisPlanner::plan(double duration, Profile& profile) const
{
	const double tolerance = 1e-12 * (1.0 + duration);
	const DurationRange* chosen = nullptr;
	for (std::size_t i = 0; i < m_rangeCount && !chosen; ++i)
	{
		const DurationRange& range = m_ranges[i];
		if (range.shortest <= duration + tolerance && duration <= range.longest + tolerance)
			chosen = &range;
	}
	if (!chosen)
		return false;

	if (chosen->fastCruise == 0.0 && chosen->slowCruise == 0.0)
		return build(0.0, duration - shape(0.0).duration, profile);
	if (duration <= chosen->shortest + tolerance)
	{
		const double cruise = chosen->fastCruise;
		return build(cruise, std::max(0.0, remaining(cruise) / cruise), profile);
	}

	// Between the ends, vc * (T - changes(vc)) - remaining(vc) vanishes where the
	// cruise fills the duration exactly; unlike T(vc) it has no pole at vc = 0.
	const auto mismatch = [this, duration](double cruise)
	{
		const Shape s = shape(cruise);
		return cruise * (duration - s.duration) - (m_distance - s.distance);
	};
	const double fast = chosen->fastCruise;
	const double slow = chosen->slowCruise;
	const double cruise = bracketedRoot(mismatch, fast, mismatch(fast), slow, mismatch(slow),
		1e-15 * (1.0 + std::abs(m_distance)));
	return build(cruise, std::max(0.0, duration - shape(cruise).duration), profile);
}

bool AxisPlanner::build(double cruise, double cruiseDuration, Profile& profile) const
{
	const VelocityTransition speedUp = VelocityTransition::fastest(
		m_start.velocity, m_start.acceleration, cruise, 0.0, m_limits.acceleration, m_limits.jerk);
	const VelocityTransition slowDown = VelocityTransition::fastest(
		cruise, 0.0, m_target.velocity, m_target.acceleration, m_limits.acceleration, m_limits.jerk);
	profile.reset(m_start.position, m_start.velocity, m_start.acceleration);
	speedUp.appendTo(profile);
	profile.append(cruiseDuration, 0.0);
	slowDown.appendTo(profile);

	// The closed forms are checked by integrating the profile they describe.
	const double positionScale = std::max({1.0, std::abs(m_start.position), std::abs(m_target.position)});
	const bool reached = std::isfinite(profile.duration())
		&& std::abs(profile.finalPosition() - m_target.position) <= 1e-8 * positionScale
		&& std::abs(profile.finalVelocity() - m_target.velocity) <= 1e-8 * std::max(1.0, m_limits.velocity)
		&& std::abs(profile.finalAcceleration() - m_target.acceleration) <= 1e-8 * std::max(1.0, m_limits.acceleration);
	if (!reached)
		return false;
	profile.setFinalState(m_target.position, m_target.velocity, m_target.acceleration);
	return true;
}

}  // namespace ruckig
