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

}  // namespace

std::size_t polynomialRoots(const double* c, std::size_t degree, double low, double high, double* roots)
{
	return realRoots(c, degree, low, high, roots, 2.0 * epsilon);
}

}  // namespace ruckig
