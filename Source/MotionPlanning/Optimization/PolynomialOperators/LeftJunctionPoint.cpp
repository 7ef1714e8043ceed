/*
 * Picks the value at the end of sub-interval j as a linear operator of dim rows, keeping the
 * matrix built on a unit partition.
 */
#include "Source/MotionPlanning/Optimization/PolynomialOperators/LeftJunctionPoint.h"

#include "Source/MotionPlanning/PolynomialOperators.h"

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators {

namespace Matrices = ::Kestrova::Robotics::MotionPlanning::PolynomialOperators;

LeftJunctionPoint::LeftJunctionPoint(std::uint64_t n, std::uint64_t nglp, std::uint64_t dim, std::uint64_t j)
	: LinearPolToVec(n, nglp, dim, static_cast<int>(dim), Matrices::getLeftJunctionPointMatrix(unitPartition(n), nglp, dim, j))
	, validJunction(j < n)
{}

LeftJunctionPoint::~LeftJunctionPoint() = default;

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators
