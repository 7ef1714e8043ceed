#pragma once

#include "Source/MotionPlanning/Polynomial.h"

#include <cstdint>

namespace Kestrova::Robotics::MotionPlanning::PolynomialOperators {

/// The polynomial nearest to p, in the norm of the inverse integral-norm matrix,
/// whose derivatives of orders 0 .. order agree on both sides of every break
/// point; same partition, nglp and dimension. When the continuity system cannot
/// be solved (for instance orders of nglp or more) the failure is logged and p
/// is returned unchanged.
Polynomial projectOnContinuitySubspace(const Polynomial& p, std::uint64_t order);
/// The same in place; false, p unchanged, when the continuity system cannot be solved.
bool projectOnContinuitySubspace(Polynomial& p, std::uint64_t order);

/// The same function on the partition whose sub-intervals are each split into
/// factor equal parts (factor < 2: a copy).
Polynomial densifyDomainUniformly(const Polynomial& p, std::uint64_t factor);

}  // namespace Kestrova::Robotics::MotionPlanning::PolynomialOperators
