#include "Support/ruckig/ShapeSolver.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Support/ruckig/PolynomialRoots.h"

namespace ruckig {

namespace {

/// Relative slack for rounding in the checks of a solved profile.
constexpr double slack = 1e-12;

/// Advances (p, v, a) over one segment.
void advance(double& p, double& v, double& a, double t, double j)
{
	p += t * (v + t * (a / 2.0 + t * j / 6.0));
	v += t * (a + t * j / 2.0);
	a += t * j;
}

}  // namespace

void ShapeSolver::reset(const AxisState& start, const AxisState& target, const AxisLimits& limits)
{
	m_start = start;
	m_target = target;
	m_limits = limits;
	m_from = start;
	m_brake = {};
	const double A = limits.acceleration;
	const double J = limits.jerk;
	if (std::abs(start.acceleration) > A)
	{
		m_brake.jerk = start.acceleration > 0.0 ? -J : J;
		m_brake.duration = (std::abs(start.acceleration) - A) / J;
		advance(m_from.position, m_from.velocity, m_from.acceleration, m_brake.duration, m_brake.jerk);
		m_from.acceleration = std::copysign(A, start.acceleration);
	}
	// Ramping the acceleration straight to zero at the start (or from zero at the
	// end) passes this velocity, and every other way goes beyond it.
	const double startOvershoot = m_from.velocity + m_from.acceleration * std::abs(m_from.acceleration) / (2.0 * J);
	const double targetOvershoot = target.velocity - target.acceleration * std::abs(target.acceleration) / (2.0 * J);
	m_velocityBound = std::max({limits.velocity, std::abs(m_from.velocity), std::abs(startOvershoot), std::abs(targetOvershoot)});
}

std::size_t ShapeSolver::buildShapes(std::array<Shape, 8>& shapes) const
{
	const double A = m_limits.acceleration;
	const double J = m_limits.jerk;
	const double a0 = m_from.acceleration;
	const double af = m_target.acceleration;
	const double dv = m_target.velocity - m_from.velocity;
	std::size_t count = 0;
	for (const double s : {1.0, -1.0})
	{
		const double sJ = s * J;
		{
			// P and Q free; x = P - Q. The velocity change fixes P + Q = c / x.
			Shape& shape = shapes[count++];
			const double c = (2.0 * s * J * dv + a0 * a0 - af * af) / 2.0;
			const Series P = Series::term(0.5, 1) + Series::term(c / 2.0, -1);
			const Series Q = Series::term(c / 2.0, -1) - Series::term(0.5, 1);
			shape.durations[0] = (P - a0) * (s / J);
			shape.durations[1] = Series::term(s / J, 1);
			shape.durations[2] = (Series(af) - Q) * (s / J);
			shape.jerks = {sJ, -sJ, sJ};
			shape.count = 3;
			shape.low = s > 0.0 ? 1e-12 * A : -2.0 * A;
			shape.high = s > 0.0 ? 2.0 * A : -1e-12 * A;
		}
		{
			// P held at the limit; x = Q.
			Shape& shape = shapes[count++];
			const Series Q = Series::term(1.0, 1);
			const Series hold = (Series(dv - s * (2.0 * A * A - a0 * a0 + af * af) / (2.0 * J)) + Q * Q * (s / J)) * (1.0 / (s * A));
			shape.durations[0] = Series((A - s * a0) / J);
			shape.durations[1] = hold;
			shape.durations[2] = (Series(A) - Q * s) * (1.0 / J);
			shape.durations[3] = (Series(af) - Q) * (s / J);
			shape.jerks = {sJ, 0.0, -sJ, sJ};
			shape.count = 4;
			shape.low = -A;
			shape.high = A;
		}
		{
			// Q held at the limit; x = P.
			Shape& shape = shapes[count++];
			const Series P = Series::term(1.0, 1);
			const Series hold = (P * P * (s / J) + Series(s * (-a0 * a0 - 2.0 * A * A + af * af) / (2.0 * J) - dv)) * (1.0 / (s * A));
			shape.durations[0] = (P - a0) * (s / J);
			shape.durations[1] = (P * s + A) * (1.0 / J);
			shape.durations[2] = hold;
			shape.durations[3] = Series((s * af + A) / J);
			shape.jerks = {sJ, -sJ, 0.0, sJ};
			shape.count = 4;
			shape.low = -A;
			shape.high = A;
		}
		{
			// Both held at the limit; x = the hold at P. The velocity change fixes the difference of the holds.
			Shape& shape = shapes[count++];
			const double k = (dv - s * (af * af - a0 * a0) / (2.0 * J)) / (s * A);
			const Series holdP = Series::term(1.0, 1);
			shape.durations[0] = Series((A - s * a0) / J);
			shape.durations[1] = holdP;
			shape.durations[2] = Series(2.0 * A / J);
			shape.durations[3] = holdP - k;
			shape.durations[4] = Series((s * af + A) / J);
			shape.jerks = {sJ, 0.0, -sJ, 0.0, sJ};
			shape.count = 5;
			shape.low = std::max(0.0, k);
			shape.high = 1e15;
		}
	}
	return count;
}

std::size_t ShapeSolver::solve(const Shape& shape, Equation equation, double value, double* roots) const
{
	Series f;
	if (equation == Equation::Duration)
	{
		for (std::size_t i = 0; i < shape.count; ++i)
			f = f + shape.durations[i];
	}
	else
	{
		Series v(m_from.velocity);
		Series a(m_from.acceleration);
		for (std::size_t i = 0; i < shape.count; ++i)
		{
			const Series& t = shape.durations[i];
			const double j = shape.jerks[i];
			const Series t2 = t * t;
			f = f + v * t + a * t2 * 0.5 + t2 * t * (j / 6.0);
			v = v + a * t + t2 * (j / 2.0);
			a = a + t * j;
		}
	}
	f = f - value;
	double coefficients[Series::Size];
	const std::size_t degree = f.polynomial(coefficients);
	return polynomialRoots(coefficients, degree, shape.low, shape.high, roots);
}

double ShapeSolver::distanceOf(const Shape& shape, double x) const
{
	double p = 0.0;
	double v = m_from.velocity;
	double a = m_from.acceleration;
	for (std::size_t i = 0; i < shape.count; ++i)
		advance(p, v, a, shape.durations[i](x), shape.jerks[i]);
	return p;
}

double ShapeSolver::polish(const Shape& shape, double x, double distance) const
{
	// The polynomial's coefficients cancel badly for short motions; secant steps on
	// the distance integrated segment by segment restore full precision.
	double x0 = x;
	double f0 = distanceOf(shape, x0) - distance;
	double x1 = x * (1.0 + 1e-8) + (x >= 0.0 ? 1e-300 : -1e-300);
	double f1 = distanceOf(shape, x1) - distance;
	for (int iteration = 0; iteration < 8 && f1 != f0 && f0 != 0.0; ++iteration)
	{
		const double next = x0 - f0 * (x0 - x1) / (f0 - f1);
		if (!std::isfinite(next) || std::abs(next - x) > 1e-3 * (std::abs(x) + 1e-12))
			return std::abs(f0) <= std::abs(f1) ? x0 : x1;
		x1 = x0;
		f1 = f0;
		x0 = next;
		f0 = distanceOf(shape, x0) - distance;
	}
	return x0;
}

bool ShapeSolver::makeProfile(const Shape& shape, double x, bool checkPosition, ShapeProfile& profile) const
{
	profile.count = 0;
	if (m_brake.duration > 0.0)
		profile.segments[profile.count++] = m_brake;
	for (std::size_t i = 0; i < shape.count; ++i)
		profile.segments[profile.count++] = {shape.durations[i](x), shape.jerks[i]};
	return finish(profile, checkPosition);
}

bool ShapeSolver::finish(ShapeProfile& profile, bool checkPosition) const
{
	const double A = m_limits.acceleration;
	double p = m_start.position;
	double v = m_start.velocity;
	double a = m_start.acceleration;
	double duration = 0.0;
	// An overshoot the start or target forces is reached exactly, so it gets more room for rounding.
	const double vLimit = m_velocityBound > m_limits.velocity ? m_velocityBound * (1.0 + 1e-9) : m_velocityBound * (1.0 + slack) + slack;
	const double aLimit = std::max(A, std::abs(m_start.acceleration)) * (1.0 + slack) + slack;
	for (std::size_t i = 0; i < profile.count; ++i)
	{
		Segment& segment = profile.segments[i];
		if (!(segment.duration >= -1e-10 * (1.0 + duration)))
			return false;
		segment.duration = std::max(0.0, segment.duration);
		const double t = segment.duration;
		const double j = segment.jerk;
		// The velocity peaks inside a segment where the acceleration passes zero.
		if (j != 0.0)
		{
			const double tz = -a / j;
			if (tz > 0.0 && tz < t && std::abs(v + tz * (a + tz * j / 2.0)) > vLimit)
				return false;
		}
		advance(p, v, a, t, j);
		duration += t;
		if (std::abs(v) > vLimit || std::abs(a) > aLimit)
			return false;
	}
	const double positionScale = std::max({1.0, std::abs(m_start.position), std::abs(m_target.position)});
	if (std::abs(v - m_target.velocity) > 1e-8 * std::max(1.0, m_limits.velocity)
		|| std::abs(a - m_target.acceleration) > 1e-8 * std::max(1.0, A)
		|| (checkPosition && std::abs(p - m_target.position) > 1e-8 * positionScale))
		return false;
	profile.duration = duration;
	profile.position = p;
	return true;
}

void ShapeSolver::transition(double va, double aa, double vb, double ab, Segment* segments) const
{
	const double A = m_limits.acceleration;
	const double J = m_limits.jerk;
	// The extremum lies above both ends when the velocity must rise by more than a
	// straight ramp gives, below both otherwise.
	const double direct = (ab - aa) * std::abs(ab - aa) / (2.0 * J) + aa * std::abs(ab - aa) / J;
	const double s = vb - va >= direct ? 1.0 : -1.0;
	const double squared = (2.0 * s * J * (vb - va) + aa * aa + ab * ab) / 2.0;
	double extremum = s * std::sqrt(std::max(0.0, squared));
	double hold = 0.0;
	if (std::abs(extremum) > A)
	{
		extremum = s * A;
		hold = (vb - va - s * (2.0 * A * A - aa * aa - ab * ab) / (2.0 * J)) / extremum;
	}
	segments[0] = {s * (extremum - aa) / J, s * J};
	segments[1] = {hold, 0.0};
	segments[2] = {s * (extremum - ab) / J, -s * J};
}

bool ShapeSolver::cruiseProfile(double cruise, double duration, bool fixedDuration, ShapeProfile& profile) const
{
	profile.count = 0;
	if (m_brake.duration > 0.0)
		profile.segments[profile.count++] = m_brake;
	Segment* first = &profile.segments[profile.count];
	transition(m_from.velocity, m_from.acceleration, cruise, 0.0, first);
	Segment* last = first + 4;
	transition(cruise, 0.0, m_target.velocity, m_target.acceleration, last);
	double p = m_from.position;
	double v = m_from.velocity;
	double a = m_from.acceleration;
	double changes = 0.0;
	for (const Segment* segment : {first, first + 1, first + 2, last, last + 1, last + 2})
	{
		advance(p, v, a, segment->duration, segment->jerk);
		changes += segment->duration;
	}
	const double cruiseDuration = fixedDuration ? duration - m_brake.duration - changes : (m_target.position - p) / cruise;
	first[3] = {cruiseDuration, 0.0};
	profile.count += 7;
	return finish(profile, !fixedDuration);
}

std::size_t ShapeSolver::reachingTarget(ShapeProfile* profiles) const
{
	std::size_t found = 0;
	const double distance = m_target.position - m_from.position;
	// One straight ramp of the acceleration (or nothing at all) when the target lies
	// right on it; the shapes below hold it only as a limit their roots reach poorly.
	{
		ShapeProfile& ramp = profiles[found];
		ramp.count = 0;
		if (m_brake.duration > 0.0)
			ramp.segments[ramp.count++] = m_brake;
		const double change = m_target.acceleration - m_from.acceleration;
		ramp.segments[ramp.count++] = {std::abs(change) / m_limits.jerk, change >= 0.0 ? m_limits.jerk : -m_limits.jerk};
		if (finish(ramp, true))
			++found;
	}

	std::array<Shape, 8> shapes;
	const std::size_t shapeCount = buildShapes(shapes);
	double roots[Series::Size];
	for (std::size_t k = 0; k < shapeCount; ++k)
	{
		const std::size_t rootCount = solve(shapes[k], Equation::Distance, distance, roots);
		for (std::size_t r = 0; r < rootCount && found < MaxProfiles; ++r)
		{
			if (makeProfile(shapes[k], polish(shapes[k], roots[r], distance), true, profiles[found]))
				++found;
		}
	}
	for (const double cruise : {m_limits.velocity, -m_limits.velocity})
	{
		if (found < MaxProfiles && cruiseProfile(cruise, 0.0, false, profiles[found]))
			++found;
	}
	// A start or target that overshoots the velocity limit may leave no way that
	// keeps to it elsewhere; then the cruise goes at the overshoot.
	for (const double cruise : {m_velocityBound, -m_velocityBound})
	{
		if (found == 0 && m_velocityBound > m_limits.velocity && cruiseProfile(cruise, 0.0, false, profiles[found]))
			++found;
	}
	return found;
}

bool ShapeSolver::extremesAt(double duration, ShapeProfile& farthest, ShapeProfile& nearest) const
{
	const double remaining = duration - m_brake.duration;
	if (!(remaining >= 0.0))
		return false;
	bool any = false;
	ShapeProfile candidate;
	const auto consider = [&]()
	{
		if (!any || candidate.position > farthest.position)
			farthest = candidate;
		if (!any || candidate.position < nearest.position)
			nearest = candidate;
		any = true;
	};

	std::array<Shape, 8> shapes;
	const std::size_t shapeCount = buildShapes(shapes);
	double roots[Series::Size];
	for (std::size_t k = 0; k < shapeCount; ++k)
	{
		const std::size_t rootCount = solve(shapes[k], Equation::Duration, remaining, roots);
		for (std::size_t r = 0; r < rootCount; ++r)
		{
			if (makeProfile(shapes[k], roots[r], false, candidate))
				consider();
		}
	}
	for (const double cruise : {m_limits.velocity, -m_limits.velocity})
	{
		if (cruiseProfile(cruise, duration, true, candidate))
			consider();
	}
	for (const double cruise : {m_velocityBound, -m_velocityBound})
	{
		if (!any && m_velocityBound > m_limits.velocity && cruiseProfile(cruise, duration, true, candidate))
			consider();
	}
	return any;
}

}  // namespace ruckig
