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
	p += t * (v + t * (a * 0.5 + t * j * (1.0 / 6.0)));
	v += t * (a + t * j * 0.5);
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
	m_inverseJerk = 1.0 / J;
	m_inverseAcceleration = 1.0 / A;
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
	prepareCruise(m_velocityBound, m_cruises[0]);
	prepareCruise(-m_velocityBound, m_cruises[1]);
	m_shapesBuilt = false;
}

void ShapeSolver::prepareCruise(double velocity, Cruise& cruise) const
{
	cruise.velocity = velocity;
	ShapeProfile& profile = cruise.shortest;
	profile.count = 0;
	if (m_brake.duration > 0.0)
		profile.segments[profile.count++] = m_brake;
	Segment* first = &profile.segments[profile.count];
	transition(m_from.velocity, m_from.acceleration, velocity, 0.0, first);
	cruise.timeBefore = m_brake.duration + first[0].duration + first[1].duration + first[2].duration;
	cruise.cruiseIndex = profile.count + 3;
	first[3] = {0.0, 0.0};
	transition(velocity, 0.0, m_target.velocity, m_target.acceleration, first + 4);
	profile.count += 7;

	// Each change is the fastest from one velocity and acceleration to the other,
	// which reaches them exactly: its peak acceleration stays within the limit, and
	// its velocity passes nothing beyond the bound (the acceleration crosses zero
	// only where a straight ramp from the start, or to the target, does, and the
	// bound covers both). So only rounding can make a segment negative.
	double duration = m_brake.duration;
	double shortest = 0.0;
	for (std::size_t i = 0; i < 7; ++i)
	{
		shortest = std::min(shortest, first[i].duration);
		first[i].duration = std::max(0.0, first[i].duration);
		duration += first[i].duration;
	}
	cruise.valid = shortest >= -1e-10 * (1.0 + duration);
	profile.duration = duration;
	profile.position = m_from.position + transitionDistance(m_from.velocity, m_from.acceleration, velocity, 0.0, first) +
		transitionDistance(velocity, 0.0, m_target.velocity, m_target.acceleration, first + 4);
}

double ShapeSolver::transitionDistance(double va, double aa, double vb, double ab, const Segment* segments)
{
	// Each constant-jerk piece covers its duration times the mean of its end
	// velocities, less its duration squared times its change of acceleration / 12.
	const double ramp = segments[0].duration;
	const double hold = segments[1].duration;
	const double back = segments[2].duration;
	const double peak = aa + segments[0].jerk * ramp;
	const double v1 = va + 0.5 * ramp * (aa + peak);
	const double v2 = v1 + hold * peak;
	return 0.5 * ramp * (va + v1) - ramp * ramp * (peak - aa) * (1.0 / 12.0) + 0.5 * hold * (v1 + v2) + 0.5 * back * (v2 + vb) -
		back * back * (ab - peak) * (1.0 / 12.0);
}

bool ShapeSolver::mayReach(const Shape& shape, double distance) const
{
	// A hold at the velocity bound is what BothHeld can grow without end; the others
	// last at most as long as at one end of their range (their duration is linear or
	// convex in the unknown), and no motion covers more than the bound times its
	// duration. Far targets rule most of them out at once.
	if (shape.kind == ShapeKind::BothHeld)
		return true;
	const double longest = std::max(durationAt(shape, shape.low), durationAt(shape, shape.high));
	return std::abs(distance) <= m_velocityBound * (1.0 + 1e-9) * longest * (1.0 + 1e-6) + 1e-12;
}

double ShapeSolver::heldAcceleration(double acceleration) const
{
	// A hold or cruise starts at zero or the limit up to rounding, which a long
	// one would otherwise turn into a velocity drift.
	const double A = m_limits.acceleration;
	if (std::abs(acceleration) <= 1e-9 * A)
		return 0.0;
	if (std::abs(std::abs(acceleration) - A) <= 1e-9 * A)
		return std::copysign(A, acceleration);
	return acceleration;
}

bool ShapeSolver::cruiseIsFastest(const Cruise& cruise) const
{
	// Moving the cruise's way throughout (as fast as possible from the start, and
	// as fast as the target still allows), a motion covers the most ground it can
	// in any time; one that reaches the target cruising takes the least time. It
	// may not hold when the start or the target moves the other way: then turning
	// round can pay, and the shapes are searched as well.
	const double s = cruise.velocity > 0.0 ? 1.0 : -1.0;
	const double startOvershoot = m_from.velocity + m_from.acceleration * std::abs(m_from.acceleration) * 0.5 * m_inverseJerk;
	const double targetOvershoot =
		m_target.velocity - m_target.acceleration * std::abs(m_target.acceleration) * 0.5 * m_inverseJerk;
	return m_brake.duration == 0.0 && s * m_from.velocity >= 0.0 && s * startOvershoot >= 0.0 && s * m_target.velocity >= 0.0 &&
		s * targetOvershoot >= 0.0;
}

double ShapeSolver::cruiseLength(const Cruise& cruise, CruiseLength length, double duration) const
{
	if (!cruise.valid)
		return -1.0;
	const double cruising = length == CruiseLength::ReachingTarget
		? (m_target.position - cruise.shortest.position) / cruise.velocity
		: duration - cruise.shortest.duration;
	if (!(cruising >= -1e-10 * (1.0 + cruise.timeBefore)))
		return -1.0;
	return std::max(0.0, cruising);
}

void ShapeSolver::cruiseProfile(const Cruise& cruise, double cruising, ShapeProfile& profile)
{
	profile = cruise.shortest;
	profile.segments[cruise.cruiseIndex].duration = cruising;
	profile.duration += cruising;
	profile.position += cruise.velocity * cruising;
}

bool ShapeSolver::rampProfile(ShapeProfile& profile) const
{
	// One straight ramp of the acceleration (or nothing at all) when the target lies
	// right on it; the shapes hold it only as a limit their roots reach poorly.
	const double change = m_target.acceleration - m_from.acceleration;
	const Segment ramp{std::abs(change) * m_inverseJerk, change >= 0.0 ? m_limits.jerk : -m_limits.jerk};
	double p = m_from.position;
	double v = m_from.velocity;
	double a = m_from.acceleration;
	advance(p, v, a, ramp.duration, ramp.jerk);
	// Ruled out at once unless it ends about right; finish then checks it properly.
	const double positionScale = std::max({1.0, std::abs(m_start.position), std::abs(m_target.position)});
	if (std::abs(v - m_target.velocity) > 1e-6 * std::max(1.0, m_limits.velocity) ||
		std::abs(p - m_target.position) > 1e-6 * positionScale)
		return false;
	profile.count = 0;
	if (m_brake.duration > 0.0)
		profile.segments[profile.count++] = m_brake;
	profile.segments[profile.count++] = ramp;
	return finish(profile, true);
}

std::size_t ShapeSolver::shapeCount() const
{
	if (!m_shapesBuilt)
		buildShapes();
	return m_shapeCount;
}

void ShapeSolver::buildShapes() const
{
	m_shapesBuilt = true;
	std::array<Shape, 8>& shapes = m_shapes;
	const double A = m_limits.acceleration;
	const double J = m_limits.jerk;
	const double invJ = m_inverseJerk;
	const double invJA = invJ * m_inverseAcceleration;
	const double dv = m_target.velocity - m_from.velocity;
	const double a0 = m_from.acceleration;
	const double af = m_target.acceleration;
	// Parts of the durations (sums of the segment durations below): the velocity
	// the holds make up for, and what the acceleration ramps take.
	const double squares = (a0 * a0 - af * af) * 0.5 * invJA;
	const double heldVelocity = dv * m_inverseAcceleration;
	std::size_t count = 0;
	const auto add = [&](ShapeKind kind, double s, double low, double high, std::initializer_list<double> duration) {
		Shape& shape = shapes[count++];
		shape.kind = kind;
		shape.s = s;
		shape.low = low;
		shape.high = high;
		shape.distanceKnown = false;
		shape.durationDegree = duration.size() - 1;
		std::copy(duration.begin(), duration.end(), shape.duration.begin());
	};
	for (const double s : {1.0, -1.0})
	{
		const double ramps = (A - s * a0 + s * af) * invJ;
		// Free: x = P - Q, of the sign of s. FirstHeld: x = Q. SecondHeld: x = P. BothHeld: x = the hold at P.
		// With P + Q = c / x, the extrema stay within the limit for x between the
		// roots of x^2 - 2 s A x + c and of x^2 - 2 s A x - c (when these have any);
		// a little wider, so that rounding loses no root on the edge.
		{
			const double c = (2.0 * s * J * dv + a0 * a0 - af * af) * 0.5;
			const double first = A * A - c;
			const double second = A * A + c;
			if (first >= -1e-9 * A * A && second >= -1e-9 * A * A)
			{
				const double width = std::sqrt(std::max(0.0, std::min(first, second)));
				const double margin = 1e-6 * A;
				const double low = std::max(1e-12 * A, A - width - margin);
				const double high = std::min(2.0 * A, A + width + margin);
				if (low <= high)
					add(ShapeKind::Free, s, s > 0.0 ? low : -high, s > 0.0 ? high : -low, {2.0 * s * invJ, s * (af - a0) * invJ});
			}
		}
		// A hold needs |Q| (or |P|) of at least the root of these; beyond A there is none.
		// (The whole range is searched: a root on the edge of the valid part can be a
		// double root, found only where the polynomial turns.)
		if ((2.0 * A * A - a0 * a0 + af * af) * 0.5 - J * s * dv <= A * A * (1.0 + 1e-9))
			add(ShapeKind::FirstHeld, s, -A, A, {invJA, -2.0 * s * invJ, ramps + s * heldVelocity + squares});
		if ((a0 * a0 + 2.0 * A * A - af * af) * 0.5 + J * s * dv <= A * A * (1.0 + 1e-9))
			add(ShapeKind::SecondHeld, s, -A, A, {invJA, 2.0 * s * invJ, ramps - s * heldVelocity - squares});
		// The second hold is the first less k.
		const double k = s * heldVelocity + squares;
		add(ShapeKind::BothHeld, s, std::max(0.0, k), 1e15, {2.0, ramps + 3.0 * A * invJ - k});
	}
	m_shapeCount = count;
}

std::size_t ShapeSolver::durations(const Shape& shape, double x, Segment* segments) const
{
	const double A = m_limits.acceleration;
	const double J = m_limits.jerk;
	const double invJ = m_inverseJerk;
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
			const double c = (2.0 * s * J * dv + a0 * a0 - af * af) * 0.5;
			const double cx = c / x;
			const double P = (x + cx) * 0.5;
			const double Q = (cx - x) * 0.5;
			segments[0] = {s * (P - a0) * invJ, sJ};
			segments[1] = {s * x * invJ, -sJ};
			segments[2] = {s * (af - Q) * invJ, sJ};
			return 3;
		}
		case ShapeKind::FirstHeld:
		{
			const double Q = x;
			const double hold =
				(dv - s * (2.0 * A * A - a0 * a0 + af * af - 2.0 * Q * Q) * 0.5 * invJ) * s * m_inverseAcceleration;
			segments[0] = {(A - s * a0) * invJ, sJ};
			segments[1] = {hold, 0.0};
			segments[2] = {(A - s * Q) * invJ, -sJ};
			segments[3] = {s * (af - Q) * invJ, sJ};
			return 4;
		}
		case ShapeKind::SecondHeld:
		{
			const double P = x;
			const double hold =
				(s * (2.0 * P * P - a0 * a0 - 2.0 * A * A + af * af) * 0.5 * invJ - dv) * s * m_inverseAcceleration;
			segments[0] = {s * (P - a0) * invJ, sJ};
			segments[1] = {(s * P + A) * invJ, -sJ};
			segments[2] = {hold, 0.0};
			segments[3] = {(s * af + A) * invJ, sJ};
			return 4;
		}
		case ShapeKind::BothHeld:
		default:
		{
			// The velocity change fixes the difference of the holds.
			const double k = (dv - s * (af * af - a0 * a0) * 0.5 * invJ) * s * m_inverseAcceleration;
			segments[0] = {(A - s * a0) * invJ, sJ};
			segments[1] = {x, 0.0};
			segments[2] = {2.0 * A * invJ, -sJ};
			segments[3] = {x - k, 0.0};
			segments[4] = {(s * af + A) * invJ, sJ};
			return 5;
		}
	}
}

double ShapeSolver::durationAt(const Shape& shape, double x) const
{
	double duration = shape.duration[0];
	for (std::size_t i = 1; i <= shape.durationDegree; ++i)
		duration = duration * x + shape.duration[i];
	return m_brake.duration + duration;
}

std::size_t ShapeSolver::distanceCoefficients(ShapeKind kind, double* first, double* second) const
{
	// Expanded once by computer algebra from the segment durations above and the
	// constant-jerk motion, with the subexpressions the two orientations (s = 1,
	// then s = -1) share taken out.
	const double A = m_limits.acceleration;
	const double J = m_limits.jerk;
	const double a0 = m_from.acceleration;
	const double af = m_target.acceleration;
	const double v0 = m_from.velocity;
	const double dv = m_target.velocity - m_from.velocity;
	const double dp = m_target.position - m_from.position;
	switch (kind)
	{
		case ShapeKind::Free:
		{
			const double t0 = (J * J);
			const double t1 = 1.0 / t0;
			const double t2 = (1.0 / 4.0) * t1;
			const double t3 = (a0 * a0);
			const double t4 = (af * af);
			const double t5 = J * dv;
			const double t6 = J * v0;
			const double t7 = 2.0 * t5 + 4.0 * t6;
			const double t8 = (1.0 / 2.0) * t1;
			const double t9 = 3.0 * af;
			const double t10 = t5 * t9;
			const double t11 = t6 * t9;
			const double t12 = 3.0 * a0 * t6;
			const double t13 = -(a0 * a0 * a0) + (af * af * af) + 3.0 * dp * t0;
			const double t14 = (1.0 / 3.0) * t1;
			const double t15 = 4.0 * t5;
			const double t16 = t15 * t4;
			const double t17 = t15 * t3;
			const double t18 = (a0 * a0 * a0 * a0) + (af * af * af * af) + 4.0 * (dv * dv) * t0 - 2.0 * t3 * t4;
			const double t19 = (1.0 / 16.0) * t1;
			first[0] = t2;
			first[1] = 0.0;
			first[2] = t8 * (-t3 - t4 + t7);
			first[3] = -t14 * (-t10 - t11 + t12 + t13);
			first[4] = -t19 * (-t16 + t17 + t18);
			second[0] = t2;
			second[1] = 0.0;
			second[2] = -t8 * (t3 + t4 + t7);
			second[3] = -t14 * (t10 + t11 - t12 + t13);
			second[4] = -t19 * (t16 - t17 + t18);
			return 4;
		}
		case ShapeKind::FirstHeld:
		{
			const double t0 = (J * J);
			const double t1 = 1.0 / t0;
			const double t2 = t1 / A;
			const double t3 = (1.0 / 2.0) * t2;
			const double t4 = -t1;
			const double t5 = (A * A);
			const double t6 = (af * af);
			const double t7 = 2.0 * J;
			const double t8 = dv * t7 + t7 * v0;
			const double t9 = -t6 + t8;
			const double t10 = 8.0 * A;
			const double t11 = (af * af * af) * t10;
			const double t12 = (a0 * a0 * a0) * t10;
			const double t13 = 24.0 * t0;
			const double t14 = A * dp * t13;
			const double t15 = 12.0 * J;
			const double t16 = t15 * t6;
			const double t17 = dv * t16;
			const double t18 = t16 * v0;
			const double t19 = dv * t15 * t5;
			const double t20 = (a0 * a0);
			const double t21 = t15 * t20 * v0;
			const double t22 = 24.0 * J;
			const double t23 = t22 * v0;
			const double t24 = t23 * t5;
			const double t25 = 6.0 * t5;
			const double t26 = A * t23;
			const double t27 = A * af * dv * t22 - 3.0 * (a0 * a0 * a0 * a0) - a0 * t26 + 3.0 * (af * af * af * af) + af * t26 +
				12.0 * (dv * dv) * t0 + dv * t13 * v0 - t20 * t25 - t25 * t6;
			const double t28 = (1.0 / 24.0) * t2;
			const double t29 = t6 + t8;
			first[0] = t3;
			first[1] = t4;
			first[2] = t3 * (t5 + t9);
			first[3] = -t1 * t9;
			first[4] = t28 * (-t11 + t12 - t14 - t17 - t18 + t19 + t21 + t24 + t27);
			second[0] = -t3;
			second[1] = t4;
			second[2] = t3 * (t29 - t5);
			second[3] = t1 * t29;
			second[4] = -t28 * (t11 - t12 + t14 + t17 + t18 - t19 - t21 - t24 + t27);
			return 4;
		}
		case ShapeKind::SecondHeld:
		{
			const double t0 = (J * J);
			const double t1 = 1.0 / t0;
			const double t2 = t1 / A;
			const double t3 = (1.0 / 2.0) * t2;
			const double t4 = (A * A);
			const double t5 = J * v0;
			const double t6 = 2.0 * t5;
			const double t7 = (a0 * a0);
			const double t8 = t6 - t7;
			const double t9 = 8.0 * A;
			const double t10 = (a0 * a0 * a0) * t9;
			const double t11 = (af * af * af) * t9;
			const double t12 = 24.0 * t5;
			const double t13 = t12 * t4;
			const double t14 = J * dv;
			const double t15 = 12.0 * t14;
			const double t16 = t15 * t4;
			const double t17 = (af * af);
			const double t18 = t15 * t17;
			const double t19 = 12.0 * t5;
			const double t20 = t17 * t19;
			const double t21 = t19 * t7;
			const double t22 = 24.0 * t0;
			const double t23 = A * dp * t22;
			const double t24 = 6.0 * t4;
			const double t25 = A * af;
			const double t26 = A * a0 * t12 - 3.0 * (a0 * a0 * a0 * a0) + 3.0 * (af * af * af * af) + 12.0 * (dv * dv) * t0 +
				dv * t22 * v0 - t12 * t25 - 24.0 * t14 * t25 + t17 * t24 + t24 * t7;
			const double t27 = (1.0 / 24.0) * t2;
			const double t28 = t6 + t7;
			first[0] = t3;
			first[1] = t1;
			first[2] = t3 * (t4 + t8);
			first[3] = t1 * t8;
			first[4] = -t27 * (-t10 + t11 - t13 - t16 - t18 - t20 + t21 + t23 + t26);
			second[0] = -t3;
			second[1] = t1;
			second[2] = t3 * (t28 - t4);
			second[3] = -t1 * t28;
			second[4] = t27 * (t10 - t11 + t13 + t16 + t18 + t20 - t21 - t23 + t26);
			return 4;
		}
		case ShapeKind::BothHeld:
		{
			const double t0 = 1.0 / J;
			const double t1 = J * v0;
			const double t2 = 2.0 * t1;
			const double t3 = (A * A);
			const double t4 = 3.0 * t3;
			const double t5 = (a0 * a0);
			const double t6 = 3.0 * (af * af * af * af);
			const double t7 = 3.0 * (a0 * a0 * a0 * a0);
			const double t8 = 48.0 * (A * A * A * A);
			const double t9 = 42.0 * t3 * t5;
			const double t10 = (J * J);
			const double t11 = 12.0 * (dv * dv) * t10;
			const double t12 = (af * af);
			const double t13 = 6.0 * t12 * t3;
			const double t14 = 24.0 * t10;
			const double t15 = dv * t14 * v0;
			const double t16 = 24.0 * A;
			const double t17 = t1 * t16;
			const double t18 = a0 * t17;
			const double t19 = J * dv;
			const double t20 = af * t16 * t19;
			const double t21 = af * t17;
			const double t22 = 8.0 * A;
			const double t23 = 12.0 * t1;
			const double t24 = 12.0 * t19;
			const double t25 = -A * dp * t14 + (a0 * a0 * a0) * t22 - (af * af * af) * t22 + 96.0 * t1 * t3 + t12 * t23 +
				t12 * t24 - t23 * t5 + t24 * t3;
			const double t26 = (1.0 / 24.0) / (A * t10);
			first[0] = A;
			first[1] = t0 * (t2 + t4 - t5);
			first[2] = t26 * (-t11 - t13 - t15 - t18 + t20 + t21 + t25 - t6 + t7 + t8 - t9);
			second[0] = -A;
			second[1] = t0 * (t2 - t4 + t5);
			second[2] = t26 * (t11 + t13 + t15 + t18 - t20 - t21 + t25 + t6 - t7 - t8 + t9);
			return 2;
		}
	}
	return 0;
}

void ShapeSolver::learnDistance(const Shape& shape) const
{
	double first[5];
	double second[5];
	const std::size_t degree = distanceCoefficients(shape.kind, first, second);
	for (std::size_t k = 0; k < m_shapeCount; ++k)
	{
		Shape& same = m_shapes[k];
		if (same.kind != shape.kind)
			continue;
		const double* c = same.s > 0.0 ? first : second;
		same.degree = degree;
		std::copy(c, c + degree + 1, same.distance.begin());
		same.distanceKnown = true;
	}
}

std::size_t ShapeSolver::rootsOfDistance(const Shape& shape, double low, double high, double* roots) const
{
	if (!shape.distanceKnown)
		learnDistance(shape);
	return polynomialRoots(shape.distance.data(), shape.degree, low, high, roots);
}

std::size_t ShapeSolver::rootsOfDuration(const Shape& shape, double duration, double* roots) const
{
	double c[3];
	std::copy(shape.duration.begin(), shape.duration.begin() + std::ptrdiff_t(shape.durationDegree + 1), c);
	c[shape.durationDegree] -= duration;
	return polynomialRoots(c, shape.durationDegree, shape.low, shape.high, roots);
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
	if (!(std::abs(f0) > enough))
		return x0;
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
	// Most candidates fail here, before anything is integrated.
	for (std::size_t i = 0; i < profile.count; ++i)
	{
		Segment& segment = profile.segments[i];
		if (!(segment.duration >= -1e-10 * (1.0 + duration)))
			return false;
		segment.duration = std::max(0.0, segment.duration);
		duration += segment.duration;
	}
	// An overshoot the start or target forces is reached exactly, so it gets more room for rounding.
	const double vLimit =
		m_velocityBound > m_limits.velocity ? m_velocityBound * (1.0 + 1e-9) : m_velocityBound * (1.0 + slack) + slack;
	const double aLimit = std::max(A, std::abs(m_start.acceleration)) * (1.0 + slack) + slack;
	for (std::size_t i = 0; i < profile.count; ++i)
	{
		const Segment& segment = profile.segments[i];
		const double t = segment.duration;
		const double j = segment.jerk;
		if (j == 0.0)
			a = heldAcceleration(a);
		// The velocity peaks inside a segment where the acceleration passes zero.
		if (j != 0.0)
		{
			const double tz = (j > 0.0 ? -a : a) * m_inverseJerk;
			if (tz > 0.0 && tz < t && std::abs(v + tz * (a + tz * j / 2.0)) > vLimit)
				return false;
		}
		advance(p, v, a, t, j);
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
	const double invJ = m_inverseJerk;
	// The extremum lies above both ends when the velocity must rise by more than a
	// straight ramp gives, below both otherwise.
	const double direct = (ab - aa) * std::abs(ab - aa) * 0.5 * invJ + aa * std::abs(ab - aa) * invJ;
	const double s = vb - va >= direct ? 1.0 : -1.0;
	const double squared = (2.0 * s * J * (vb - va) + aa * aa + ab * ab) * 0.5;
	double extremum = s * std::sqrt(std::max(0.0, squared));
	double hold = 0.0;
	if (std::abs(extremum) > A)
	{
		extremum = s * A;
		hold = (vb - va - s * (2.0 * A * A - aa * aa - ab * ab) * 0.5 * invJ) / extremum;
	}
	segments[0] = {s * (extremum - aa) * invJ, s * J};
	segments[1] = {hold, 0.0};
	segments[2] = {s * (extremum - ab) * invJ, -s * J};
}

std::size_t ShapeSolver::reachingTarget(ShapeProfile* profiles) const
{
	std::size_t found = 0;
	const double distance = m_target.position - m_from.position;
	if (rampProfile(profiles[found]))
		++found;

	double roots[4];
	for (std::size_t k = 0, count = shapeCount(); k < count; ++k)
	{
		if (!mayReach(m_shapes[k], distance))
			continue;
		const std::size_t rootCount = rootsOfDistance(m_shapes[k], m_shapes[k].low, m_shapes[k].high, roots);
		for (std::size_t r = 0; r < rootCount && found < MaxProfiles; ++r)
		{
			if (makeProfile(m_shapes[k], polish(m_shapes[k], roots[r], distance), true, profiles[found]))
				++found;
		}
	}
	for (const Cruise& cruise : m_cruises)
	{
		const double cruising = cruiseLength(cruise, CruiseLength::ReachingTarget, 0.0);
		if (found < MaxProfiles && cruising >= 0.0)
			cruiseProfile(cruise, cruising, profiles[found++]);
	}
	return found;
}

bool ShapeSolver::fastest(ShapeProfile& profile) const
{
	bool found = false;
	ShapeProfile candidate;
	const auto keepIfFaster = [&]() {
		if (!found || candidate.duration < profile.duration)
			profile = candidate;
		found = true;
	};
	// The same candidates as reachingTarget, the cheap ones first.
	if (rampProfile(candidate))
		keepIfFaster();
	for (const Cruise& cruise : m_cruises)
	{
		const double cruising = cruiseLength(cruise, CruiseLength::ReachingTarget, 0.0);
		if (cruising >= 0.0 && (!found || cruise.shortest.duration + cruising < profile.duration))
		{
			cruiseProfile(cruise, cruising, profile);
			found = true;
			if (cruiseIsFastest(cruise))
				return true;
		}
	}

	// Only where a shape is faster than the best so far is it searched; a root there
	// may still be slower by rounding, and is then not worth polishing.
	const auto bound = [&]() { return found ? profile.duration * (1.0 + 1e-9) : std::numeric_limits<double>::infinity(); };
	const double distance = m_target.position - m_from.position;
	double roots[4];
	for (std::size_t k = 0, count = shapeCount(); k < count; ++k)
	{
		const Shape& shape = m_shapes[k];
		double low = shape.low;
		double high = shape.high;
		if (!mayReach(shape, distance) || !narrowToDuration(shape, bound(), low, high) || !narrowToValid(shape, low, high))
			continue;
		const std::size_t rootCount = rootsOfDistance(shape, low, high, roots);
		for (std::size_t r = 0; r < rootCount; ++r)
		{
			if (durationAt(shape, roots[r]) <= bound() && makeProfile(shape, polish(shape, roots[r], distance), true, candidate))
				keepIfFaster();
		}
	}
	return found;
}

bool ShapeSolver::narrowToValid(const Shape& shape, double& low, double& high) const
{
	// Where the first or the last segment would be negative (beyond what finish
	// lets pass, and a little more, so that a root on the edge is still found where
	// the polynomial turns) there is no profile. The holds' bounds are left to finish.
	const double A = m_limits.acceleration;
	const double longest = std::max(durationAt(shape, low), durationAt(shape, high));
	const double margin = 1e-10 * m_limits.jerk * (1.0 + longest) + 1e-9 * A;
	const double s = shape.s;
	const double a0 = m_from.acceleration;
	const double af = m_target.acceleration;
	switch (shape.kind)
	{
		case ShapeKind::FirstHeld:
			// The last ramp runs from Q to the target's acceleration: s Q <= s af.
			if (s > 0.0)
				high = std::min(high, af + margin);
			else
				low = std::max(low, af - margin);
			break;
		case ShapeKind::SecondHeld:
			// The first ramp runs from the start's acceleration to P: s P >= s a0.
			if (s > 0.0)
				low = std::max(low, a0 - margin);
			else
				high = std::min(high, a0 + margin);
			break;
		case ShapeKind::Free:
		{
			// In y = s x > 0 both ramps hold where y^2 - 2 b1 y + c >= 0 and
			// y^2 - 2 b2 y - c >= 0; each fails between the roots of its quadratic.
			// From each end, step over the stretches where one fails.
			const double c = (2.0 * s * m_limits.jerk * (m_target.velocity - m_from.velocity) + a0 * a0 - af * af) * 0.5;
			const double b1 = s * a0 - margin;
			const double b2 = -(s * af + margin);
			double first = s > 0.0 ? low : -high;
			double last = s > 0.0 ? high : -low;
			for (int round = 0; round < 2; ++round)
			{
				if (first * first - 2.0 * b1 * first + c < 0.0)
					first = b1 + std::sqrt(std::max(0.0, b1 * b1 - c));
				if (first * first - 2.0 * b2 * first - c < 0.0)
					first = b2 + std::sqrt(std::max(0.0, b2 * b2 + c));
				if (last * last - 2.0 * b1 * last + c < 0.0)
					last = b1 - std::sqrt(std::max(0.0, b1 * b1 - c));
				if (last * last - 2.0 * b2 * last - c < 0.0)
					last = b2 - std::sqrt(std::max(0.0, b2 * b2 + c));
			}
			low = s > 0.0 ? first : -last;
			high = s > 0.0 ? last : -first;
			break;
		}
		case ShapeKind::BothHeld:
		default: break;
	}
	return low <= high;
}

bool ShapeSolver::narrowToDuration(const Shape& shape, double duration, double& low, double& high) const
{
	if (!std::isfinite(duration))
		return true;
	// The duration is linear in x, or a convex quadratic: at most it is an interval.
	const double* c = shape.duration.data();
	const double room = duration - m_brake.duration;
	if (shape.durationDegree == 1)
	{
		const double edge = (room - c[1]) / c[0];
		if (c[0] > 0.0)
			high = std::min(high, edge);
		else
			low = std::max(low, edge);
		return low <= high;
	}
	const double constant = c[2] - room;
	const double discriminant = c[1] * c[1] - 4.0 * c[0] * constant;
	if (discriminant < 0.0)
		return false;
	const double q = -0.5 * (c[1] + std::copysign(std::sqrt(discriminant), c[1]));
	const double first = q / c[0];
	const double second = q != 0.0 ? constant / q : first;
	low = std::max(low, std::min(first, second));
	high = std::min(high, std::max(first, second));
	return low <= high;
}

bool ShapeSolver::extremesAt(double duration, ShapeProfile& farthest, ShapeProfile& nearest) const
{
	const double remaining = duration - m_brake.duration;
	if (!(remaining >= 0.0))
		return false;
	// Cruising at the bound is the farthest a motion of this duration can go (its
	// velocity is at every instant the most that the start allows and that still
	// lets it end at the target's velocity and acceleration), and cruising at the
	// negative bound the least far. When both fit, nothing else can be an extreme.
	const double forwardCruise = cruiseLength(m_cruises[0], CruiseLength::Lasting, duration);
	const double backwardCruise = cruiseLength(m_cruises[1], CruiseLength::Lasting, duration);
	if (forwardCruise >= 0.0 && backwardCruise >= 0.0)
	{
		cruiseProfile(m_cruises[0], forwardCruise, farthest);
		cruiseProfile(m_cruises[1], backwardCruise, nearest);
		return true;
	}

	bool any = false;
	ShapeProfile candidate;
	const auto consider = [&]() {
		if (!any || candidate.position > farthest.position)
			farthest = candidate;
		if (!any || candidate.position < nearest.position)
			nearest = candidate;
		any = true;
	};

	double roots[4];
	for (std::size_t k = 0, count = shapeCount(); k < count; ++k)
	{
		const std::size_t rootCount = rootsOfDuration(m_shapes[k], remaining, roots);
		for (std::size_t r = 0; r < rootCount; ++r)
		{
			if (makeProfile(m_shapes[k], roots[r], false, candidate))
				consider();
		}
	}
	for (const Cruise& cruise : m_cruises)
	{
		const double cruising = cruiseLength(cruise, CruiseLength::Lasting, duration);
		if (cruising >= 0.0)
		{
			cruiseProfile(cruise, cruising, candidate);
			consider();
		}
	}
	return any;
}

}  // namespace ruckig
