#pragma once

#include "Source/MotionPlanning/Optimization/FunctionTypes.h"
#include "Source/MotionPlanning/Polynomial.h"

#include <cstdint>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators {

/// Whether p has the shape an operator was built for; logs the mismatch otherwise.
bool hasShape(const Polynomial& p, std::uint64_t n, std::uint64_t nglp, std::uint64_t dim);

/// Copies the coefficients of M into J, which carries M's pattern, row by row
/// without touching indices; false (J untouched) when J's shape or entry count differs.
bool copyCoefficients(const SparseMatrix& M, SparseJacobianRef& J);

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators
