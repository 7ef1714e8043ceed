/*
 * Picks the value at the domain's last point as a linear operator of dim rows; the matrix built on
 * the unit partition is kept, with no refit.
 */
#include "Source/MotionPlanning/Optimization/PolynomialOperators/FinalPoint.h"

#include "Source/MotionPlanning/PolynomialOperators.h"

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators {

namespace Matrices = ::Kestrova::Robotics::MotionPlanning::PolynomialOperators;

// Output has dim entries, one per coordinate of the last point.
FinalPoint::FinalPoint(std::uint64_t n, std::uint64_t nglp, std::uint64_t dim)
	: LinearPolToVec(n, nglp, dim, static_cast<int>(dim), Matrices::getFinalPointMatrix(unitPartition(n), nglp, dim))
{}

FinalPoint::~FinalPoint() = default;

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators
