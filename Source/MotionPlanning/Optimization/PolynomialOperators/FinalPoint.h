#pragma once

#include "Source/MotionPlanning/Optimization/PolynomialOperators/LinearPolToVec.h"

#include <cstdint>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators {

/// The value at the last point of the last sub-interval.
/// Linear in the values; its matrix does not depend on the partition.
/// One operator is evaluated by one thread at a time.
class FinalPoint : public LinearPolToVec
{
public:
	FinalPoint(std::uint64_t n, std::uint64_t nglp, std::uint64_t dim);
	~FinalPoint() override;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators
