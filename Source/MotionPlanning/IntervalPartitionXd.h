#pragma once

#include "Source/MotionPlanning/Interval.h"

#include <Eigen/Core>

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace Kestrova::Robotics::MotionPlanning {

/// A time interval cut into consecutive sub-intervals, stored by their lengths
/// from left to right. Sub-interval i spans [a_i, a_(i+1)] with a_0 = left and
/// a_(i+1) = a_i + length_i; a time t in it has the canonical coordinate
/// s = 2(t - a_i)/(a_(i+1) - a_i) - 1 in [-1, 1].
///
/// Consistency (positive lengths adding up to the interval's length) is not
/// enforced; isConsistent tells. Writing through subIntervalLengths leaves the
/// interval as it was. Both views always cover the object's own storage.
class IntervalPartitionXd
{
public:
	/// n sub-intervals of the signed length length/n; n = 0 gives none; a negative
	/// n throws std::length_error.
	IntervalPartitionXd(double start, double length, int n);
	/// interval = [start, start + sum of the lengths].
	IntervalPartitionXd(double start, Eigen::VectorXd lengths);
	IntervalPartitionXd(const Interval& interval, int n);
	IntervalPartitionXd(const IntervalPartitionXd& other);
	/// The source is left without sub-intervals and may only be destroyed or assigned to.
	IntervalPartitionXd(IntervalPartitionXd&& other) noexcept;
	IntervalPartitionXd& operator=(const IntervalPartitionXd& other);
	IntervalPartitionXd& operator=(IntervalPartitionXd&& other);
	~IntervalPartitionXd() = default;

	std::size_t size() const { return lengths.size(); }
	/// a_0 .. a_n.
	Eigen::VectorXd breakPoints() const;
	const Interval& interval() const { return domain; }
	Interval& interval() { return domain; }

	/// (canonical coordinate, sub-interval index) of t; at a break point the
	/// sub-interval on the left wins; empty outside the domain. Walks the
	/// sub-intervals: for many look-ups of a polynomial use PolynomialSampler.
	std::optional<std::pair<double, std::size_t>> indexAndCanonicValue(double t) const;
	std::optional<double> subIntervalLength(std::size_t i) const;
	/// Uniform in sub-interval i, from the C library's rand; empty for i >= n.
	std::optional<double> randomInInterval(std::size_t i) const;

	/// Lengths uniform in [0.1, 1.1] times meanLength, from the C library's rand.
	static IntervalPartitionXd random(double start, double meanLength, std::size_t n);
	static IntervalPartitionXd equalSubintervals(double start, double subLength, std::size_t n);
	/// Every sub-interval split into k equal parts (k < 2: a copy).
	static IntervalPartitionXd densifyUniformly(const IntervalPartitionXd& p, std::size_t k);

	/// Same interval within the precision and relatively equal lengths; false
	/// when the numbers of sub-intervals differ.
	bool isApprox(const IntervalPartitionXd& other, double precision) const;
	/// New domain, lengths scaled in proportion.
	void scaleToInPlace(double start, double length);
	void scaleToInPlace(const Interval& interval);
	bool isConsistent() const;

private:
	void pointViewsAtStorage();

	Interval domain;
	std::vector<double> lengths;

public:
	Eigen::Map<Eigen::VectorXd> subIntervalLengths;
	Eigen::Map<const Eigen::VectorXd> constSubIntervalLengths;
};

}  // namespace Kestrova::Robotics::MotionPlanning
