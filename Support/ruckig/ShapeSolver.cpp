#include "Support/ruckig/ShapeSolver.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Support/ruckig/PolynomialRoots.h"

namespace ruckig {

namespace {

/// Relative slack for rounding in the checks of a solved profile.
constexpr double slack = 1e-12;

double square(double x)
{
	return x * x;
}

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
	// end) passes this velocity, and every other way goes beyond it. Where that
	// breaks the limit, the overshoot it forces serves as the limit of the whole
	// motion: a tighter one would leave no motion at all, or none consistent
	// between durations.
	const double startOvershoot = m_from.velocity + m_from.acceleration * std::abs(m_from.acceleration) / (2.0 * J);
	const double targetOvershoot = target.velocity - target.acceleration * std::abs(target.acceleration) / (2.0 * J);
	m_velocityBound = std::max({limits.velocity, std::abs(m_from.velocity), std::abs(startOvershoot), std::abs(targetOvershoot)});
}

std::size_t ShapeSolver::buildShapes(std::array<Shape, 8>& shapes) const
{
	const double A = m_limits.acceleration;
	std::size_t count = 0;
	for (const double s : {1.0, -1.0})
	{
		// Free: x = P - Q, of the sign of s. FirstHeld: x = Q. SecondHeld: x = P. BothHeld: x = the hold at P.
		// With P + Q = c / x, the extrema stay within the limit for x between the
		// roots of x^2 - 2 s A x + c and of x^2 - 2 s A x - c (when these have any);
		// a little wider, so that rounding loses no root on the edge.
		{
			const double c = (2.0 * s * m_limits.jerk * (m_target.velocity - m_from.velocity) + square(m_from.acceleration) -
								 square(m_target.acceleration)) /
				2.0;
			const double first = A * A - c;
			const double second = A * A + c;
			if (first >= -1e-9 * A * A && second >= -1e-9 * A * A)
			{
				const double width = std::sqrt(std::max(0.0, std::min(first, second)));
				const double margin = 1e-6 * A;
				const double low = std::max(1e-12 * A, A - width - margin);
				const double high = std::min(2.0 * A, A + width + margin);
				if (low <= high)
					shapes[count++] = {ShapeKind::Free, s, s > 0.0 ? low : -high, s > 0.0 ? high : -low};
			}
		}
		// A hold needs |Q| (or |P|) of at least the root of these; beyond A there is none.
		const double J = m_limits.jerk;
		const double dv = m_target.velocity - m_from.velocity;
		const double a0 = m_from.acceleration;
		const double af = m_target.acceleration;
		// (The whole range is searched: a root on the edge of the valid part can be a
		// double root, found only where the polynomial turns.)
		if ((2.0 * A * A - a0 * a0 + af * af) / 2.0 - J * s * dv <= A * A * (1.0 + 1e-9))
			shapes[count++] = {ShapeKind::FirstHeld, s, -A, A};
		if ((a0 * a0 + 2.0 * A * A - af * af) / 2.0 + J * s * dv <= A * A * (1.0 + 1e-9))
			shapes[count++] = {ShapeKind::SecondHeld, s, -A, A};
		const double k = (m_target.velocity - m_from.velocity -
							 s * (square(m_target.acceleration) - square(m_from.acceleration)) / (2.0 * m_limits.jerk)) /
			(s * A);
		shapes[count++] = {ShapeKind::BothHeld, s, std::max(0.0, k), 1e15};
	}
	return count;
}

std::size_t ShapeSolver::durations(const Shape& shape, double x, Segment* segments) const
{
	const double A = m_limits.acceleration;
	const double J = m_limits.jerk;
	const double s = shape.s;
	const double sJ = s * J;
	const double a0 = m_from.acceleration;
	const double af = m_target.acceleration;
	const double dv = m_target.velocity - m_from.velocity;
	switch (shape.kind)
	{
		case ShapeKind::Free:
		{
			// The velocity change fixes P + Q = c / x.
			const double c = (2.0 * s * J * dv + a0 * a0 - af * af) / 2.0;
			const double P = (x + c / x) / 2.0;
			const double Q = (c / x - x) / 2.0;
			segments[0] = {s * (P - a0) / J, sJ};
			segments[1] = {s * x / J, -sJ};
			segments[2] = {s * (af - Q) / J, sJ};
			return 3;
		}
		case ShapeKind::FirstHeld:
		{
			const double Q = x;
			const double hold = (dv - s * (2.0 * A * A - a0 * a0 + af * af - 2.0 * Q * Q) / (2.0 * J)) / (s * A);
			segments[0] = {(A - s * a0) / J, sJ};
			segments[1] = {hold, 0.0};
			segments[2] = {(A - s * Q) / J, -sJ};
			segments[3] = {s * (af - Q) / J, sJ};
			return 4;
		}
		case ShapeKind::SecondHeld:
		{
			const double P = x;
			const double hold = (s * (2.0 * P * P - a0 * a0 - 2.0 * A * A + af * af) / (2.0 * J) - dv) / (s * A);
			segments[0] = {s * (P - a0) / J, sJ};
			segments[1] = {(s * P + A) / J, -sJ};
			segments[2] = {hold, 0.0};
			segments[3] = {(s * af + A) / J, sJ};
			return 4;
		}
		case ShapeKind::BothHeld:
		default:
		{
			// The velocity change fixes the difference of the holds.
			const double k = (dv - s * (af * af - a0 * a0) / (2.0 * J)) / (s * A);
			segments[0] = {(A - s * a0) / J, sJ};
			segments[1] = {x, 0.0};
			segments[2] = {2.0 * A / J, -sJ};
			segments[3] = {x - k, 0.0};
			segments[4] = {(s * af + A) / J, sJ};
			return 5;
		}
	}
}

std::size_t ShapeSolver::coefficients(const Shape& shape, Equation equation, double value, double* c) const
{
	// Coefficients, highest power first, of the shape's distance minus dp (times
	// x for the free shape) or of its duration minus T, expanded once by computer
	// algebra from the segment durations above and the constant-jerk motion.
	const double A = m_limits.acceleration;
	const double J = m_limits.jerk;
	const double s = shape.s;
	const double a0 = m_from.acceleration;
	const double af = m_target.acceleration;
	const double v0 = m_from.velocity;
	const double dv = m_target.velocity - m_from.velocity;
	const double dp = value;
	const double T = value;
	switch (shape.kind)
	{
		case ShapeKind::Free:
		{
			if (equation == Equation::Distance)
			{
				const double d0 = (J * J);
				const double d1 = 1.0 / d0;
				const double d2 = (a0 * a0);
				const double d3 = (af * af);
				const double d4 = J * s;
				const double d5 = d4 * dv;
				const double d6 = d4 * v0;
				const double d7 = 3 * af;
				const double d8 = 4 * d5;
				c[0] = (1.0 / 4.0) * d1;
				c[1] = 0;
				c[2] = (1.0 / 2.0) * d1 * (-d2 - d3 + 2 * d5 + 4 * d6);
				c[3] = -1.0 / 3.0 * d1 * (-(a0 * a0 * a0) + 3 * a0 * d6 + (af * af * af) + 3 * d0 * dp - d5 * d7 - d6 * d7);
				c[4] = -1.0 / 16.0 * d1 *
					((a0 * a0 * a0 * a0) + (af * af * af * af) + 4 * d0 * (dv * dv) - 2 * d2 * d3 + d2 * d8 - d3 * d8);
				return 4;
			}
			const double e0 = 1.0 / J;
			c[0] = 2 * e0 * s;
			c[1] = -e0 * (J * T + a0 * s - af * s);
			return 1;
		}
		case ShapeKind::FirstHeld:
		{
			if (equation == Equation::Distance)
			{
				const double d0 = (J * J);
				const double d1 = 1.0 / d0;
				const double d2 = (1.0 / 2.0) * d1;
				const double d3 = 2 * J;
				const double d4 = d3 * dv;
				const double d5 = d4 * s;
				const double d6 = s * v0;
				const double d7 = d3 * d6;
				const double d8 = (A * A * A);
				const double d9 = 1;
				const double d10 = (af * af);
				const double d11 = (A * A);
				const double d12 = 1 / (d11 * s);
				const double d13 = (a0 * a0 * a0);
				const double d14 = J * dv;
				const double d15 = 12 * d14;
				const double d16 = A * d0;
				const double d17 = 24 * v0;
				const double d18 = 24 * d14;
				const double d19 = J * d6;
				const double d20 = (a0 * a0);
				const double d21 = af * d11 * d9;
				c[0] = d2 * s / A;
				c[1] = -d1;
				c[2] = -d12 * d2 * (A * d10 * d9 - A * d5 - A * d7 + 2 * J * a0 * d9 * dv - a0 * d4 - d8 * d9);
				c[3] = -d1 * (-d10 + d5 + d7);
				c[4] = -1.0 / 24.0 * d1 * d12 *
					(12 * A * J * d10 * dv * s + 12 * A * J * d10 * s * v0 + 3 * A * (a0 * a0 * a0 * a0) * d9 -
						3 * A * (af * af * af * af) * d9 - 12 * A * d19 * d20 + 12 * J * a0 * d10 * dv +
						24 * J * a0 * d11 * d9 * dv + 24 * J * a0 * d11 * d9 * v0 + 12 * J * d13 * d9 * dv - J * d17 * d21 -
						a0 * d10 * d15 * d9 - a0 * d11 * d18 + 8 * (af * af * af) * d11 * s + 24 * d0 * d11 * dp * s +
						6 * d10 * d8 * d9 - 8 * d11 * d13 * s - d13 * d15 - d15 * d8 * s - d16 * d17 * dv - 12 * d16 * (dv * dv) -
						d18 * d21 - 24 * d19 * d8 + 6 * d20 * d8 * d9);
				return 4;
			}
			const double e0 = 1.0 / J;
			const double e1 = e0 / A;
			const double e2 = 2 * s;
			const double e3 = (s * s);
			c[0] = e1;
			c[1] = -e0 * e2;
			c[2] = -1.0 / 2.0 * e1 *
				(-(A * A) * e2 + 2 * A * J * T * s + 2 * A * a0 * e3 - 2 * A * af * e3 - 2 * J * dv - (a0 * a0) * s +
					(af * af) * s) /
				s;
			return 2;
		}
		case ShapeKind::SecondHeld:
		{
			if (equation == Equation::Distance)
			{
				const double d0 = (J * J);
				const double d1 = 1.0 / d0;
				const double d2 = (1.0 / 2.0) * d1;
				const double d3 = 2 * J;
				const double d4 = s * v0;
				const double d5 = d3 * d4;
				const double d6 = (A * A * A);
				const double d7 = 1;
				const double d8 = d6 * d7;
				const double d9 = a0 * dv;
				const double d10 = (a0 * a0);
				const double d11 = (A * A);
				const double d12 = 1 / (d11 * s);
				const double d13 = (a0 * a0 * a0);
				const double d14 = 12 * J;
				const double d15 = d14 * dv;
				const double d16 = d13 * d15;
				const double d17 = A * d0;
				const double d18 = 24 * J;
				const double d19 = d11 * d18;
				const double d20 = d19 * d9;
				const double d21 = d15 * s;
				const double d22 = (af * af);
				const double d23 = d14 * d22;
				const double d24 = d23 * d9;
				const double d25 = 3 * A * d7;
				const double d26 = d11 * s;
				const double d27 = 8 * d26;
				const double d28 = A * d4;
				const double d29 = 6 * d8;
				const double d30 = d19 * d7;
				const double d31 = af * d30;
				c[0] = d2 * s / A;
				c[1] = d1;
				c[2] = -d12 * d2 * (A * d10 * d7 - A * d5 + 2 * J * a0 * dv - d3 * d7 * d9 - d8);
				c[3] = d1 * (-d10 + d5);
				c[4] = -1.0 / 24.0 * d1 * d12 *
					(-A * d21 * d22 - (a0 * a0 * a0 * a0) * d25 + a0 * d30 * v0 + (af * af * af * af) * d25 +
						(af * af * af) * d27 + 24 * d0 * d26 * dp + d10 * d14 * d28 + d10 * d29 - d13 * d27 + d16 * d7 - d16 +
						12 * d17 * (dv * dv) + 24 * d17 * dv * v0 - d18 * d4 * d6 - d20 * d7 + d20 - d21 * d6 + d22 * d29 -
						d23 * d28 - d24 * d7 + d24 - d31 * dv - d31 * v0);
				return 4;
			}
			const double e0 = 1.0 / J;
			const double e1 = e0 / A;
			const double e2 = 2 * s;
			const double e3 = 2 * A * (s * s);
			c[0] = e1;
			c[1] = e0 * e2;
			c[2] = -1.0 / 2.0 * e1 *
				(-(A * A) * e2 + A * J * T * e2 + 2 * J * dv + (a0 * a0) * s + a0 * e3 - (af * af) * s - af * e3) / s;
			return 2;
		}
		case ShapeKind::BothHeld:
		{
			if (equation == Equation::Distance)
			{
				const double d0 = A * s;
				const double d1 = 1.0 / s;
				const double d2 = J * v0;
				const double d3 = d0 * d2;
				const double d4 = (A * A * A);
				const double d5 = 1;
				const double d6 = 3 * d5;
				const double d7 = J * dv;
				const double d8 = a0 * d7;
				const double d9 = (a0 * a0);
				const double d10 = (A * A);
				const double d11 = (J * J);
				const double d12 = (a0 * a0 * a0);
				const double d13 = 12 * d7;
				const double d14 = d4 * s;
				const double d15 = (af * af);
				const double d16 = 24 * af * d10 * d5;
				c[0] = d0;
				c[1] = -d1 * (A * d5 * d9 + 2 * J * a0 * dv - 2 * d3 - d4 * d6 - 2 * d5 * d8) / (A * J);
				c[2] = -1.0 / 24.0 * d1 *
					(-48 * (A * A * A * A * A) * d5 + 12 * A * J * d9 * s * v0 - A * (a0 * a0 * a0 * a0) * d6 +
						3 * A * (af * af * af * af) * d5 + 12 * A * d11 * (dv * dv) + 24 * A * d11 * dv * v0 +
						24 * J * a0 * d10 * d5 * v0 + 96 * J * a0 * d10 * dv + 12 * J * a0 * d15 * dv + 12 * J * d12 * d5 * dv +
						8 * (af * af * af) * d10 * s - d0 * d13 * d15 + 24 * d10 * d11 * dp * s - 8 * d10 * d12 * s -
						96 * d10 * d5 * d8 - d12 * d13 - d13 * d14 - 96 * d14 * d2 - 12 * d15 * d3 + 6 * d15 * d4 * d5 -
						12 * d15 * d5 * d8 - d16 * d2 - d16 * d7 + 42 * d4 * d5 * d9) /
					(d10 * d11);
				return 2;
			}
			const double e0 = 2 * J;
			const double e1 = 2 * A * (s * s);
			c[0] = 2;
			c[1] = -1.0 / 2.0 *
				(-8 * (A * A) * s + A * T * e0 * s + (a0 * a0) * s + a0 * e1 - (af * af) * s - af * e1 + dv * e0) / (A * J * s);
			return 1;
		}
	}
	return 0;
}

std::size_t ShapeSolver::solve(const Shape& shape, Equation equation, double value, double* roots) const
{
	double c[5];
	const std::size_t degree = coefficients(shape, equation, value, c);
	return polynomialRoots(c, degree, shape.low, shape.high, roots);
}

double ShapeSolver::distanceOf(const Shape& shape, double x) const
{
	Segment segments[5];
	const std::size_t count = durations(shape, x, segments);
	double p = 0.0;
	double v = m_from.velocity;
	double a = m_from.acceleration;
	for (std::size_t i = 0; i < count; ++i)
		advance(p, v, a, segments[i].duration, segments[i].jerk);
	return p;
}

double ShapeSolver::polish(const Shape& shape, double x, double distance) const
{
	// The polynomial's coefficients cancel badly for short motions; secant steps on
	// the distance integrated segment by segment restore full precision.
	double x0 = x;
	double f0 = distanceOf(shape, x0) - distance;
	const double enough = 1e-15 * (std::abs(distance) + std::abs(m_from.velocity) * 1e-3);
	double x1 = x * (1.0 + 1e-8) + (x >= 0.0 ? 1e-300 : -1e-300);
	double f1 = distanceOf(shape, x1) - distance;
	for (int iteration = 0; iteration < 3 && f1 != f0 && std::abs(f0) > enough; ++iteration)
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
	profile.count += durations(shape, x, &profile.segments[profile.count]);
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
	const double vLimit =
		m_velocityBound > m_limits.velocity ? m_velocityBound * (1.0 + 1e-9) : m_velocityBound * (1.0 + slack) + slack;
	const double aLimit = std::max(A, std::abs(m_start.acceleration)) * (1.0 + slack) + slack;
	for (std::size_t i = 0; i < profile.count; ++i)
	{
		Segment& segment = profile.segments[i];
		if (!(segment.duration >= -1e-10 * (1.0 + duration)))
			return false;
		segment.duration = std::max(0.0, segment.duration);
		const double t = segment.duration;
		const double j = segment.jerk;
		// A hold or cruise starts at zero or the limit up to rounding, which a long
		// one would otherwise turn into a velocity drift.
		if (j == 0.0 && std::abs(a) <= 1e-9 * A)
			a = 0.0;
		else if (j == 0.0 && std::abs(std::abs(a) - A) <= 1e-9 * A)
			a = std::copysign(A, a);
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
	if (std::abs(v - m_target.velocity) > 1e-8 * std::max(1.0, m_limits.velocity) ||
		std::abs(a - m_target.acceleration) > 1e-8 * std::max(1.0, A) ||
		(checkPosition && std::abs(p - m_target.position) > 1e-8 * positionScale))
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
	double roots[4];
	for (std::size_t k = 0; k < shapeCount; ++k)
	{
		const std::size_t rootCount = solve(shapes[k], Equation::Distance, distance, roots);
		for (std::size_t r = 0; r < rootCount && found < MaxProfiles; ++r)
		{
			if (makeProfile(shapes[k], polish(shapes[k], roots[r], distance), true, profiles[found]))
				++found;
		}
	}
	for (const double cruise : {m_velocityBound, -m_velocityBound})
	{
		if (found < MaxProfiles && cruiseProfile(cruise, 0.0, false, profiles[found]))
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
	const auto consider = [&]() {
		if (!any || candidate.position > farthest.position)
			farthest = candidate;
		if (!any || candidate.position < nearest.position)
			nearest = candidate;
		any = true;
	};

	std::array<Shape, 8> shapes;
	const std::size_t shapeCount = buildShapes(shapes);
	double roots[4];
	for (std::size_t k = 0; k < shapeCount; ++k)
	{
		const std::size_t rootCount = solve(shapes[k], Equation::Duration, remaining, roots);
		for (std::size_t r = 0; r < rootCount; ++r)
		{
			if (makeProfile(shapes[k], roots[r], false, candidate))
				consider();
		}
	}
	for (const double cruise : {m_velocityBound, -m_velocityBound})
	{
		if (cruiseProfile(cruise, duration, true, candidate))
			consider();
	}
	return any;
}

}  // namespace ruckig
