/*
 * Wraps the vector-valued Polynomial base for a single coordinate. The constructors fix the
 * coordinate count at one. Each accessor asks the base for its point view and returns that view's
 * single entry, either as a reference or as a copy. When the base has no such point, the accessor
 * returns nullopt.
 */
#include "Source/MotionPlanning/MPolynomial.h"

namespace Kestrova::Robotics::MotionPlanning {

MPolynomial<double>::MPolynomial(std::size_t nIntervals, std::size_t nglp)
	: Polynomial(nIntervals, nglp, 1)
{}

MPolynomial<double>::MPolynomial(const IntervalPartitionXd& partition, std::size_t nglp)
	: Polynomial(partition, nglp, 1)
{}

std::optional<std::reference_wrapper<const double>> MPolynomial<double>::point(std::size_t p) const
{
	const auto view = Polynomial::point(p);
	if (!view)
	{
		return std::nullopt;
	}
	// The returned reference is to the entry at the view's data pointer, so a write through the
	// non-const overload changes the point the base holds.
	return std::cref(*view->data());
}

std::optional<std::reference_wrapper<double>> MPolynomial<double>::point(std::size_t p)
{
	auto view = Polynomial::point(p);
	if (!view)
	{
		return std::nullopt;
	}
	return std::ref(*view->data());
}

std::optional<double> MPolynomial<double>::leftJunctionPoint(std::size_t j) const
{
	const auto view = Polynomial::leftJunctionPoint(j);
	return view ? std::optional<double>((*view)[0]) : std::nullopt;
}

std::optional<double> MPolynomial<double>::rightJunctionPoint(std::size_t j) const
{
	const auto view = Polynomial::rightJunctionPoint(j);
	return view ? std::optional<double>((*view)[0]) : std::nullopt;
}

std::optional<double> MPolynomial<double>::pointInInterval(std::size_t k, std::size_t i) const
{
	const auto view = Polynomial::pointInInterval(k, i);
	return view ? std::optional<double>((*view)[0]) : std::nullopt;
}

}  // namespace Kestrova::Robotics::MotionPlanning
