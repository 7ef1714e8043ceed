/*
 * Keeps a closed interval as ordered limits and derives points from it. Every setter goes through
 * scaleToInPlace(start, length), which turns a negative length into left <= right, and the
 * sampling methods read only left and right.
 */
#include "Source/MotionPlanning/Interval.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace Kestrova::Robotics::MotionPlanning {
namespace {

constexpr double randomScale = 2147483647.0;
constexpr double smallestStep = 1e-10;
constexpr double exactIntegerLimit = 4503599627370496.0;  // 2^52
// More samples than any caller can hold; beyond it a step is refused rather than
// converted into a count that does not fit.
constexpr double largestSampleCount = 2147483647.0;

}  // namespace

Interval::Interval(double start, double length)
{
	scaleToInPlace(start, length);
}

Interval::Interval(const std::pair<double, double>& startAndLength)
	: Interval(startAndLength.first, startAndLength.second)
{}

bool Interval::isApprox(const Interval& other, double tolerance) const
{
	return std::max(std::abs(left - other.left), std::abs(right - other.right)) < tolerance;
}

void Interval::scaleToInPlace(double start, double length)
{
	if (length > 0.0)
	{
		left = start;
		right = start + length;
	}
	else
	{
		// A zero length also lands here and gives left == right == start.
		left = start + length;
		right = start;
	}
}

void Interval::scaleToInPlace(const Interval& other)
{
	scaleToInPlace(other.leftLimit(), other.length());
}

double Interval::randomPoint() const
{
	const double r = static_cast<double>(std::rand());
	// The expression reduces to left + length * r/randomScale.
	return left + length() * ((2.0 * r / randomScale - 1.0) * 0.5 + 0.5);
}

std::vector<double> Interval::linSpaceStep(double step) const
{
	std::vector<double> samples;
	// The negated test also rejects a NaN step.
	if (!(step > smallestStep))
	{
		return samples;
	}
	const double q = (right - left) / step;
	// At magnitudes of 2^52 and above every double is already an integer, so ceil is skipped
	// there.
	const double count = std::abs(q) >= exactIntegerLimit ? q : std::ceil(q);
	if (!(count >= 0.0) || count > largestSampleCount)
	{
		return samples;
	}
	const auto m = static_cast<std::int64_t>(count);
	samples.reserve(static_cast<std::size_t>(m) + 1);
	// Example: [0, 1] with step 0.3 gives q = 3.33 and count 4. At i = 4, t = 1.2 > 1, so the
	// samples are 0, 0.3, 0.6, 0.9, 1.
	for (std::int64_t i = 0; i <= m; ++i)
	{
		const double t = static_cast<double>(i) * step + left;
		if (t > right)
		{
			samples.push_back(right);
			break;
		}
		samples.push_back(t);
	}
	return samples;
}

std::vector<double> Interval::linSpaceN(std::size_t n) const
{
	std::vector<double> samples;
	if (n <= 1)
	{
		return samples;
	}
	// Example: n = 3 on [0, 1] gives h = 0.5 and the samples 0, 0.5, 1.
	const double h = (right - left) / static_cast<double>(n - 1);
	samples.reserve(n);
	for (std::size_t i = 0; i < n; ++i)
	{
		samples.push_back(static_cast<double>(i) * h + left);
	}
	return samples;
}

}  // namespace Kestrova::Robotics::MotionPlanning
