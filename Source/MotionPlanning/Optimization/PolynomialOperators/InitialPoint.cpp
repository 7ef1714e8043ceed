/*
 * Picks the value at the domain's first point as a linear operator of dim rows; the matrix built
 * on the unit partition is kept, with no refit.
 */
#include "Source/MotionPlanning/Optimization/PolynomialOperators/InitialPoint.h"

#include "Source/MotionPlanning/PolynomialOperators.h"

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators {

namespace Matrices = ::Kestrova::Robotics::MotionPlanning::PolynomialOperators;

// Output has dim entries, one per coordinate of the first point.
InitialPoint::InitialPoint(std::uint64_t n, std::uint64_t nglp, std::uint64_t dim)
	: LinearPolToVec(n, nglp, dim, static_cast<int>(dim), Matrices::getInitialPointMatrix(unitPartition(n), nglp, dim))
{}

InitialPoint::~InitialPoint() = default;

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators
