#pragma once

#include "Source/MotionPlanning/Optimization/PolynomialOperators/LinearPolToVec.h"

#include <cstdint>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators {

/// The value at the first point of the first sub-interval.
/// Linear in the values; its matrix does not depend on the partition.
/// One operator is evaluated by one thread at a time.
class InitialPoint : public LinearPolToVec
{
public:
	InitialPoint(std::uint64_t n, std::uint64_t nglp, std::uint64_t dim);
	~InitialPoint() override;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators
