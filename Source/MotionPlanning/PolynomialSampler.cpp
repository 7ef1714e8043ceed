/*
 * Finds the sub-interval and canonical coordinate of a time, then evaluates the borrowed
 * polynomial there. Break points are copied once, at construction. A lookup first tries the
 * remembered index and its successor, then bisects. When the break points do not increase, it
 * defers to the partition's own lookup instead. value and valueAndDiff share this lookup and
 * differ only in what they evaluate.
 */
#include "Source/MotionPlanning/PolynomialSampler.h"

#include <algorithm>
#include <cmath>

namespace Kestrova::Robotics::MotionPlanning {
namespace {

// The tolerances of IntervalPartitionXd::indexAndCanonicValue, so both agree.
constexpr double breakPointTolerance = 2.220446049250313e-16;  // 2^-52
constexpr double rightEndTolerance = 1e-10;

}  // namespace

PolynomialSampler::PolynomialSampler(const Polynomial& polynomial)
	: polynomial(polynomial)
	, breakPoints(polynomial.intervalPartition().breakPoints())
	, increasing(true)
{
	// The comparison is negated, so equal, decreasing or NaN neighbours all disable bisection.
	for (Eigen::Index i = 0; i + 1 < breakPoints.size(); ++i)
	{
		if (!(breakPoints[i + 1] > breakPoints[i]))
		{
			increasing = false;
		}
	}
}

bool PolynomialSampler::isFirstHolder(std::size_t i, double t) const
{
	const auto index = static_cast<Eigen::Index>(i);
	// Only the first sub-interval admits its left end. Later ones need t strictly past their left
	// break point plus the tolerance, so a time on a shared break point belongs to the earlier
	// sub-interval.
	const bool afterEarlier = i == 0 ? t >= breakPoints[0] - breakPointTolerance : t > breakPoints[index] + breakPointTolerance;
	return afterEarlier && t <= breakPoints[index + 1] + breakPointTolerance;
}

std::pair<double, std::size_t> PolynomialSampler::canonical(std::size_t i, double t) const
{
	const double a = breakPoints[static_cast<Eigen::Index>(i)];
	const double b = breakPoints[static_cast<Eigen::Index>(i) + 1];
	if (t < a)
	{
		return {-1.0, i};
	}
	if (t > b)
	{
		return {1.0, i};
	}
	// Maps [a, b] onto [-1, 1]. With a = 0, b = 2 and t = 0.5 this gives 2*0.5/2 - 1 = -0.5. Times
	// that the tolerance admits just outside [a, b] are clamped to -1 or 1 above.
	return {((t - a) + (t - a)) / (b - a) - 1.0, i};
}

std::optional<std::pair<double, std::size_t>> PolynomialSampler::indexAndCanonicValue(double t) const
{
	const std::size_t n = polynomial.intervalPartition().size();
	if (n == 0)
	{
		return std::nullopt;
	}
	if (!increasing)
	{
		return polynomial.intervalPartition().indexAndCanonicValue(t);
	}
	for (std::size_t candidate : {lastIndex, lastIndex + 1})
	{
		if (candidate < n && isFirstHolder(candidate, t))
		{
			lastIndex = candidate;
			return canonical(candidate, t);
		}
	}
	// The first sub-interval whose right end (with the tolerance) reaches t.
	const double* ends = breakPoints.data() + 1;
	const double* found =
		std::lower_bound(ends, ends + n, t, [](double end, double time) { return end + breakPointTolerance < time; });
	const auto i = static_cast<std::size_t>(found - ends);
	if (i < n && isFirstHolder(i, t))
	{
		lastIndex = i;
		return canonical(i, t);
	}
	if (std::abs(t - polynomial.interval().rightLimit()) < rightEndTolerance)
	{
		return std::make_pair(1.0, n - 1);
	}
	return std::nullopt;
}

bool PolynomialSampler::value(double t, Eigen::Ref<Eigen::VectorXd> out) const
{
	const auto location = indexAndCanonicValue(t);
	if (!location)
	{
		return false;
	}
	polynomial.valueAt(location->second, location->first, out);
	return true;
}

bool PolynomialSampler::valueAndDiff(double t, Eigen::Ref<Eigen::VectorXd> value, Eigen::Ref<Eigen::VectorXd> diff) const
{
	const auto location = indexAndCanonicValue(t);
	if (!location)
	{
		return false;
	}
	polynomial.valueAt(location->second, location->first, value);
	polynomial.diffAt(location->second, location->first, diff);
	return true;
}

}  // namespace Kestrova::Robotics::MotionPlanning
