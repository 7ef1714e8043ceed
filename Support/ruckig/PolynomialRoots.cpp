#include "Support/ruckig/PolynomialRoots.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ruckig {

namespace {

constexpr std::size_t MaxDegree = 6;
constexpr double epsilon = std::numeric_limits<double>::epsilon();

struct Value
{
	double value;
	/// Bound on the rounding error of the value.
	double error;
};

Value evaluate(const double* c, std::size_t degree, double x)
{
	double value = c[0];
	double magnitude = std::abs(c[0]);
	const double ax = std::abs(x);
	for (std::size_t i = 1; i <= degree; ++i)
	{
		value = value * x + c[i];
		magnitude = magnitude * ax + std::abs(c[i]);
	}
	return {value, 4.0 * double(degree + 1) * epsilon * magnitude};
}

double valueAt(const double* c, std::size_t degree, double x)
{
	double value = c[0];
	for (std::size_t i = 1; i <= degree; ++i)
		value = value * x + c[i];
	return value;
}

double derivativeAt(const double* c, std::size_t degree, double x)
{
	double value = double(degree) * c[0];
	for (std::size_t i = 1; i < degree; ++i)
		value = value * x + double(degree - i) * c[i];
	return value;
}

/// The one root in [low, high] of a polynomial that is monotone there and
/// changes sign between the ends.
double monotoneRoot(const double* c, std::size_t degree, double low, double fLow, double high, double fHigh, double relative)
{
	// Start from the secant through the ends; Newton from there, falling back to
	// bisection whenever a step would leave the bracket.
	double x = (low * fHigh - high * fLow) / (fHigh - fLow);
	if (!(x > low && x < high))
		x = 0.5 * (low + high);
	for (int iteration = 0; iteration < 100; ++iteration)
	{
		const double f = valueAt(c, degree, x);
		if (f == 0.0)
			return x;
		if ((f < 0.0) == (fLow < 0.0))
		{
			low = x;
			fLow = f;
		}
		else
		{
			high = x;
		}
		const double slope = derivativeAt(c, degree, x);
		double next = slope != 0.0 ? x - f / slope : low;
		if (!(next > low && next < high))
			next = 0.5 * (low + high);
		const double step = std::abs(next - x);
		x = next;
		if (step <= relative * std::abs(x) || high - low <= relative * std::max(std::abs(low), std::abs(high)))
			break;
	}
	return x;
}

/// The one root in [low, high] of a polynomial whose values at the ends differ in
/// sign, to full precision, by Brent's method: inverse quadratic interpolation and
/// secant steps where they make progress, bisection where they do not, and never a
/// step shorter than the tolerance, so that the bracket closes. It needs no
/// monotone stretch, unlike Newton steps, and converges about as fast.
double bracketedRoot(const double* c, std::size_t degree, double low, double fLow, double high, double fHigh)
{
	// b: the best estimate; other: the other end of the bracket; last: b before the last step.
	double b = high;
	double fb = fHigh;
	double other = low;
	double fOther = fLow;
	double last = low;
	double fLast = fLow;
	double step = b - last;
	double stepBefore = step;
	const double floor = 1e-15 * (std::abs(low) + std::abs(high));
	for (int iteration = 0; iteration < 200; ++iteration)
	{
		if ((fb < 0.0) == (fOther < 0.0))
		{
			other = last;
			fOther = fLast;
			step = stepBefore = b - last;
		}
		if (std::abs(fOther) < std::abs(fb))
		{
			last = b;
			b = other;
			other = last;
			fLast = fb;
			fb = fOther;
			fOther = fLast;
		}
		const double tolerance = 2.0 * epsilon * std::abs(b) + floor;
		const double half = 0.5 * (other - b);
		if (std::abs(half) <= tolerance || fb == 0.0)
			return b;
		if (std::abs(stepBefore) < tolerance || std::abs(fLast) <= std::abs(fb))
			step = stepBefore = half;
		else
		{
			const double ratio = fb / fLast;
			double p = 0.0;
			double q = 0.0;
			if (last == other)
			{
				p = 2.0 * half * ratio;
				q = 1.0 - ratio;
			}
			else
			{
				const double toOther = fLast / fOther;
				const double bToOther = fb / fOther;
				p = ratio * (2.0 * half * toOther * (toOther - bToOther) - (b - last) * (bToOther - 1.0));
				q = (toOther - 1.0) * (bToOther - 1.0) * (ratio - 1.0);
			}
			if (p > 0.0)
				q = -q;
			else
				p = -p;
			if (2.0 * p < 3.0 * half * q - std::abs(tolerance * q) && p < std::abs(0.5 * stepBefore * q))
			{
				stepBefore = step;
				step = p / q;
			}
			else
				step = stepBefore = half;
		}
		last = b;
		fLast = fb;
		b += std::abs(step) > tolerance ? step : (half > 0.0 ? tolerance : -tolerance);
		fb = valueAt(c, degree, b);
	}
	return b;
}

std::size_t quadraticRoots(double a, double b, double c, double low, double high, double* roots)
{
	const double discriminant = b * b - 4.0 * a * c;
	double candidates[2];
	std::size_t count = 0;
	if (discriminant < 0.0)
	{
		// A double root whose discriminant rounding pushed below zero.
		if (discriminant >= -8.0 * epsilon * (b * b + 4.0 * std::abs(a * c)))
			candidates[count++] = -b / (2.0 * a);
	}
	else
	{
		const double q = -0.5 * (b + std::copysign(std::sqrt(discriminant), b));
		if (q != 0.0)
		{
			candidates[count++] = q / a;
			candidates[count++] = c / q;
		}
		else
		{
			candidates[count++] = 0.0;
		}
	}
	if (count == 2 && candidates[1] < candidates[0])
		std::swap(candidates[0], candidates[1]);
	std::size_t found = 0;
	for (std::size_t i = 0; i < count; ++i)
	{
		if (candidates[i] >= low && candidates[i] <= high)
			roots[found++] = candidates[i];
	}
	return found;
}

/// The sign changes in the coefficients of (1 + t)^n p((low + high t) / (1 + t)),
/// whose positive roots are the roots of p in (low, high). By Descartes' rule of
/// signs they bound the number of those roots, with the same parity; and roots
/// off the real line near the interval count too, so a polynomial that merely
/// comes close to zero there has two or more. -1 when rounding leaves the sign of
/// a coefficient in doubt (a root at an end makes one zero).
template <std::size_t Degree>
int signChangesOn(const double* c, double low, double high)
{
	// p(low + w s), then s^n times that at 1 / s, then shifted by one: each a
	// Taylor shift or a scaling. The same steps on the magnitudes bound the rounding.
	double value[Degree + 1];
	double magnitude[Degree + 1];
	for (std::size_t i = 0; i <= Degree; ++i)
	{
		value[i] = c[i];
		magnitude[i] = std::abs(c[i]);
	}
	const double absLow = std::abs(low);
	for (std::size_t pass = 0; pass < Degree; ++pass)
	{
		for (std::size_t i = 1; i <= Degree - pass; ++i)
		{
			value[i] += low * value[i - 1];
			magnitude[i] += absLow * magnitude[i - 1];
		}
	}
	// Scaled by the width and reversed (s becomes 1 / s) in one go.
	const double width = high - low;
	double reversed[Degree + 1];
	double reversedMagnitude[Degree + 1];
	double scale = 1.0;
	for (std::size_t i = 0; i <= Degree; ++i)
	{
		reversed[i] = value[Degree - i] * scale;
		reversedMagnitude[i] = magnitude[Degree - i] * scale;
		scale *= width;
	}
	for (std::size_t pass = 0; pass < Degree; ++pass)
	{
		for (std::size_t i = 1; i <= Degree - pass; ++i)
		{
			reversed[i] += reversed[i - 1];
			reversedMagnitude[i] += reversedMagnitude[i - 1];
		}
	}
	int changes = 0;
	const double bound = 8.0 * double((Degree + 1) * (Degree + 1)) * epsilon;
	for (std::size_t i = 0; i <= Degree; ++i)
	{
		if (!(std::abs(reversed[i]) > bound * reversedMagnitude[i]))
			return -1;
		if (i > 0)
			changes += (reversed[i] < 0.0) != (reversed[i - 1] < 0.0) ? 1 : 0;
	}
	return changes;
}

int signChangesOn(const double* c, std::size_t degree, double low, double high)
{
	switch (degree)
	{
		case 3: return signChangesOn<3>(c, low, high);
		case 4: return signChangesOn<4>(c, low, high);
		default: return -1;
	}
}

/// `relative`: the precision a root is refined to.
std::size_t realRoots(const double* c, std::size_t degree, double low, double high, double* roots, double relative)
{
	if (!(low <= high))
		return 0;
	while (degree > 0 && c[0] == 0.0)
	{
		++c;
		--degree;
	}
	if (degree == 0 || degree > MaxDegree)
		return 0;
	if (degree == 1)
	{
		const double x = -c[1] / c[0];
		if (!(x >= low && x <= high))
			return 0;
		roots[0] = x;
		return 1;
	}
	if (degree == 2)
		return quadraticRoots(c[0], c[1], c[2], low, high, roots);

	double derivative[MaxDegree];
	for (std::size_t i = 0; i < degree; ++i)
		derivative[i] = double(degree - i) * c[i];
	double points[MaxDegree + 1];
	std::size_t pointCount = 0;
	points[pointCount++] = low;
	double critical[MaxDegree];
	// Turning points only cut the interval (and, where the polynomial touches zero,
	// stand for a double root, whose value is flat there): a coarser precision does.
	const std::size_t criticalCount = realRoots(derivative, degree - 1, low, high, critical, 1e-10);
	for (std::size_t i = 0; i < criticalCount; ++i)
	{
		if (critical[i] > points[pointCount - 1])
			points[pointCount++] = critical[i];
	}
	if (high > points[pointCount - 1])
		points[pointCount++] = high;

	std::size_t found = 0;
	Value previous = evaluate(c, degree, points[0]);
	if (previous.value == 0.0)
		roots[found++] = points[0];
	for (std::size_t i = 1; i < pointCount; ++i)
	{
		const Value current = evaluate(c, degree, points[i]);
		double root = std::numeric_limits<double>::quiet_NaN();
		if (current.value == 0.0)
			root = points[i];
		else if (previous.value != 0.0 && (previous.value < 0.0) != (current.value < 0.0))
			root = monotoneRoot(c, degree, points[i - 1], previous.value, points[i], current.value, relative);
		else if (i + 1 < pointCount && std::abs(current.value) <= current.error)
			root = points[i];  // touches zero at a turning point
		if (std::isfinite(root) && (found == 0 || root > roots[found - 1]) && found < degree)
			roots[found++] = root;
		previous = current;
	}
	return found;
}

/// The roots in [low, high] by halving the interval until Descartes' rule leaves
/// at most one root in each piece (a double root keeps two in the pieces around
/// it, so after a few halvings the turning points settle those).
std::size_t isolatedRoots(const double* c, std::size_t degree, double low, double high, double* roots, int halvings)
{
	const int changes = low < high ? signChangesOn(c, degree, low, high) : -1;
	if (changes == 0)
		return 0;
	if (changes == 1)
	{
		roots[0] = bracketedRoot(c, degree, low, valueAt(c, degree, low), high, valueAt(c, degree, high));
		return 1;
	}
	if (changes < 0 || halvings == 0)
		return realRoots(c, degree, low, high, roots, 2.0 * epsilon);
	const double middle = 0.5 * (low + high);
	std::size_t found = isolatedRoots(c, degree, low, middle, roots, halvings - 1);
	double right[MaxDegree];
	const std::size_t more = isolatedRoots(c, degree, middle, high, right, halvings - 1);
	for (std::size_t i = 0; i < more && found < degree; ++i)
	{
		// A root on the middle can come from both halves.
		if (found == 0 || right[i] > roots[found - 1])
			roots[found++] = right[i];
	}
	return found;
}

}  // namespace

std::size_t polynomialRoots(const double* c, std::size_t degree, double low, double high, double* roots)
{
	while (degree > 0 && c[0] == 0.0)
	{
		++c;
		--degree;
	}
	if (degree >= 3 && degree <= 4)
		return isolatedRoots(c, degree, low, high, roots, 3);
	return realRoots(c, degree, low, high, roots, 2.0 * epsilon);
}

}  // namespace ruckig
