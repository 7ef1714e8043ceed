#pragma once

#include "Source/MotionPlanning/Optimization/PolynomialOperators/LinearPolToVec.h"

#include <cstdint>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators {

/// The value at the last point of sub-interval j, the left-hand value at break point j + 1.
/// A junction index of n or more is logged at construction and every evaluation fails.
/// Linear in the values; its matrix does not depend on the partition.
/// One operator is evaluated by one thread at a time.
class LeftJunctionPoint : public LinearPolToVec
{
public:
	LeftJunctionPoint(std::uint64_t n, std::uint64_t nglp, std::uint64_t dim, std::uint64_t j);
	~LeftJunctionPoint() override;

protected:
	bool isEvaluable() const override { return validJunction; }

private:
	bool validJunction;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators
