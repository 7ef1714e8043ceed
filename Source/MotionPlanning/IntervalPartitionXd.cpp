/*
 * Stores a partition as an Interval plus a vector of lengths, with two Eigen maps exposing that
 * vector. Every constructor and assignment ends in pointViewsAtStorage, which puts both maps back
 * on the current buffer of the vector. That call must follow any change that can move or resize
 * the vector. Look-ups walk the lengths from the left limit, and the random helpers draw from the
 * C library's rand.
 */
#include "Source/MotionPlanning/IntervalPartitionXd.h"

#include <cmath>
#include <cstdlib>
#include <new>

namespace Kestrova::Robotics::MotionPlanning {
namespace {

constexpr double randomScale = 2147483647.0;
constexpr double breakPointTolerance = 2.220446049250313e-16;  // 2^-52
constexpr double rightEndTolerance = 1e-10;
constexpr double consistencyTolerance = 1e-10;

double sumOf(const std::vector<double>& values)
{
	double sum = 0.0;
	for (double value : values)
	{
		sum += value;
	}
	return sum;
}

}  // namespace

IntervalPartitionXd::IntervalPartitionXd(double start, double length, int n)
	: domain(start, length)
	, lengths(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(n)), length / n)
	, subIntervalLengths(nullptr, 0)
	, constSubIntervalLengths(nullptr, 0)
{
	pointViewsAtStorage();
}

IntervalPartitionXd::IntervalPartitionXd(double start, Eigen::VectorXd lengthValues)
	: domain(start, lengthValues.sum())
	, lengths(lengthValues.data(), lengthValues.data() + lengthValues.size())
	, subIntervalLengths(nullptr, 0)
	, constSubIntervalLengths(nullptr, 0)
{
	pointViewsAtStorage();
}

IntervalPartitionXd::IntervalPartitionXd(const Interval& interval, int n)
	: IntervalPartitionXd(interval.leftLimit(), interval.length(), n)
{}

// The maps are not copied from the source, because that would leave them over the other object's
// vector; they start empty and are put back on this object's storage below.
IntervalPartitionXd::IntervalPartitionXd(const IntervalPartitionXd& other)
	: domain(other.domain)
	, lengths(other.lengths)
	, subIntervalLengths(nullptr, 0)
	, constSubIntervalLengths(nullptr, 0)
{
	pointViewsAtStorage();
}

IntervalPartitionXd::IntervalPartitionXd(IntervalPartitionXd&& other) noexcept
	: domain(other.domain)
	, lengths(std::move(other.lengths))
	, subIntervalLengths(nullptr, 0)
	, constSubIntervalLengths(nullptr, 0)
{
	// Clearing gives the source a definite empty state. Re-pointing its maps keeps them off the
	// buffer that this object now owns.
	other.lengths.clear();
	other.pointViewsAtStorage();
	pointViewsAtStorage();
}

IntervalPartitionXd& IntervalPartitionXd::operator=(const IntervalPartitionXd& other)
{
	if (this != &other)
	{
		domain = other.domain;
		lengths = other.lengths;
		pointViewsAtStorage();
	}
	return *this;
}

// Assignment from a temporary copies, so the source stays usable.
IntervalPartitionXd& IntervalPartitionXd::operator=(IntervalPartitionXd&& other)
{
	return *this = static_cast<const IntervalPartitionXd&>(other);
}

void IntervalPartitionXd::pointViewsAtStorage()
{
	const auto n = static_cast<Eigen::Index>(lengths.size());
	double* data = lengths.empty() ? nullptr : lengths.data();
	// Placement new points a map at new storage; assigning to an Eigen::Map would instead copy
	// coefficients into its old target.
	new (&subIntervalLengths) Eigen::Map<Eigen::VectorXd>(data, n);
	new (&constSubIntervalLengths) Eigen::Map<const Eigen::VectorXd>(data, n);
}

Eigen::VectorXd IntervalPartitionXd::breakPoints() const
{
	Eigen::VectorXd points(static_cast<Eigen::Index>(lengths.size()) + 1);
	points[0] = domain.leftLimit();
	for (std::size_t i = 0; i < lengths.size(); ++i)
	{
		// The last break point is the left limit plus the summed lengths, which matches the right
		// limit only when the partition is consistent.
		points[static_cast<Eigen::Index>(i) + 1] = points[static_cast<Eigen::Index>(i)] + lengths[i];
	}
	return points;
}

std::optional<std::pair<double, std::size_t>> IntervalPartitionXd::indexAndCanonicValue(double t) const
{
	if (lengths.empty())
	{
		return std::nullopt;
	}
	double a = domain.leftLimit();
	for (std::size_t i = 0; i < lengths.size(); ++i)
	{
		const double b = a + lengths[i];
		// Sub-intervals are tested in order, with the tolerance on both sides, so a break point
		// goes to the earlier sub-interval.
		if (t >= a - breakPointTolerance && t <= b + breakPointTolerance)
		{
			// Times outside the sub-interval by no more than the tolerance are clamped to -1 or 1.
			if (t < a)
			{
				return std::make_pair(-1.0, i);
			}
			if (t > b)
			{
				return std::make_pair(1.0, i);
			}
			// Example: start 0, lengths [1, 2] and t = 2. Sub-interval 1 spans [1, 3], so s = (1 +
			// 1)/2 - 1 = 0.
			return std::make_pair(((t - a) + (t - a)) / (b - a) - 1.0, i);
		}
		a = b;
	}
	// The looser tolerance catches a right end that the summed lengths miss through rounding.
	if (std::abs(t - domain.rightLimit()) < rightEndTolerance)
	{
		return std::make_pair(1.0, lengths.size() - 1);
	}
	return std::nullopt;
}

std::optional<double> IntervalPartitionXd::subIntervalLength(std::size_t i) const
{
	if (i >= lengths.size())
	{
		return std::nullopt;
	}
	return lengths[i];
}

std::optional<double> IntervalPartitionXd::randomInInterval(std::size_t i) const
{
	if (i >= lengths.size())
	{
		return std::nullopt;
	}
	double a = domain.leftLimit();
	for (std::size_t k = 0; k < i; ++k)
	{
		a += lengths[k];
	}
	const double b = a + lengths[i];
	const double h = (b - a) * 0.5;
	const double r = static_cast<double>(std::rand());
	// Reduces to a + (b - a) * r/randomScale.
	return a + h * ((2.0 * r / randomScale - 1.0) + 1.0);
}

IntervalPartitionXd IntervalPartitionXd::random(double start, double meanLength, std::size_t n)
{
	Eigen::VectorXd randomLengths(static_cast<Eigen::Index>(n));
	for (Eigen::Index k = 0; k < randomLengths.size(); ++k)
	{
		const double r = static_cast<double>(std::rand());
		// Reduces to (r/randomScale + 0.1) * meanLength.
		randomLengths[k] = ((2.0 * r / randomScale - 1.0) + 1.2) * 0.5 * meanLength;
	}
	return IntervalPartitionXd(start, std::move(randomLengths));
}

IntervalPartitionXd IntervalPartitionXd::equalSubintervals(double start, double subLength, std::size_t n)
{
	return IntervalPartitionXd(start, Eigen::VectorXd::Constant(static_cast<Eigen::Index>(n), subLength));
}

IntervalPartitionXd IntervalPartitionXd::densifyUniformly(const IntervalPartitionXd& p, std::size_t k)
{
	if (k < 2)
	{
		return p;
	}
	Eigen::VectorXd denseLengths(static_cast<Eigen::Index>(p.size() * k));
	for (std::size_t i = 0; i < p.size(); ++i)
	{
		// Example: lengths [2, 4] with k = 2 become [1, 1, 2, 2].
		denseLengths.segment(static_cast<Eigen::Index>(k * i), static_cast<Eigen::Index>(k))
			.setConstant(p.lengths[i] / static_cast<double>(k));
	}
	return IntervalPartitionXd(p.domain.leftLimit(), std::move(denseLengths));
}

bool IntervalPartitionXd::isApprox(const IntervalPartitionXd& other, double precision) const
{
	if (!domain.isApprox(other.domain, precision) || size() != other.size())
	{
		return false;
	}
	// Eigen's isApprox is relative: the norm of the difference is compared with precision times
	// the smaller norm.
	return constSubIntervalLengths.isApprox(other.constSubIntervalLengths, precision);
}

void IntervalPartitionXd::scaleToInPlace(double start, double length)
{
	const double oldLength = domain.length();
	domain.scaleToInPlace(start, length);
	const double newLength = domain.length();
	for (double& value : lengths)
	{
		// Example: lengths [1, 3] on a domain of length 4, scaled to length 2, become [0.5, 1.5].
		// Because the domain orders its limits, a negative new length scales by its magnitude.
		value = value * newLength / oldLength;
	}
}

void IntervalPartitionXd::scaleToInPlace(const Interval& interval)
{
	scaleToInPlace(interval.leftLimit(), interval.length());
}

bool IntervalPartitionXd::isConsistent() const
{
	// The negated tests make a NaN sum or a NaN length count as inconsistent.
	if (!(std::abs(sumOf(lengths) - domain.length()) < consistencyTolerance))
	{
		return false;
	}
	for (double value : lengths)
	{
		if (!(value > 0.0))
		{
			return false;
		}
	}
	return true;
}

}  // namespace Kestrova::Robotics::MotionPlanning
