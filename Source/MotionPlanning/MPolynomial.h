#pragma once

#include "Source/MotionPlanning/Polynomial.h"

#include <cstddef>
#include <functional>
#include <optional>

namespace Kestrova::Robotics::MotionPlanning {

/// Piecewise polynomials with values of type T; only the specialisations exist.
template <typename T>
class MPolynomial;

/// A one-coordinate Polynomial: value p is the value of point p.
template <>
class MPolynomial<double> : public Polynomial
{
public:
	MPolynomial(std::size_t nIntervals, std::size_t nglp);
	MPolynomial(const IntervalPartitionXd& partition, std::size_t nglp);

	double initialPoint() const { return constValues[0]; }
	double& initialPoint() { return values[0]; }
	double finalPoint() const { return constValues[constValues.size() - 1]; }
	double& finalPoint() { return values[values.size() - 1]; }

	std::optional<std::reference_wrapper<const double>> point(std::size_t p) const;
	std::optional<std::reference_wrapper<double>> point(std::size_t p);
	std::optional<double> leftJunctionPoint(std::size_t j) const;
	std::optional<double> rightJunctionPoint(std::size_t j) const;
	std::optional<double> pointInInterval(std::size_t k, std::size_t i) const;
};

}  // namespace Kestrova::Robotics::MotionPlanning
