#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace Kestrova::Robotics::MotionPlanning {

/// A closed time interval [left, right]; every constructor and setter orders the
/// limits so that left <= right.
class Interval
{
public:
	/// [start, start + length] for a positive length, [start + length, start]
	/// otherwise: the second argument is a signed length, not a right limit.
	Interval(double start, double length);
	/// (start, length) as in the other constructor.
	explicit Interval(const std::pair<double, double>& startAndLength);

	double leftLimit() const { return left; }
	double rightLimit() const { return right; }
	double length() const { return right - left; }
	/// Strictly inside: the limits themselves are not contained.
	bool contains(double t) const { return left < t && t < right; }
	/// Both limits differ by less than the tolerance.
	bool isApprox(const Interval& other, double tolerance) const;

	void scaleToInPlace(double start, double length);
	void scaleToInPlace(const Interval& other);

	/// Uniform on [left, right], from the C library's rand.
	double randomPoint() const;
	/// Samples from left at a fixed step, ending at right when the grid overshoots;
	/// empty for a step <= 1e-10.
	std::vector<double> linSpaceStep(double step) const;
	/// n evenly spaced samples from left to right; empty for n <= 1.
	std::vector<double> linSpaceN(std::size_t n) const;

private:
	double left;
	double right;
};

}  // namespace Kestrova::Robotics::MotionPlanning
