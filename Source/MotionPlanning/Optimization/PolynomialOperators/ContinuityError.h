#pragma once

#include "Source/MotionPlanning/Optimization/PolynomialOperators/LinearPolToVec.h"

#include <cstdint>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators {

/// For derivative orders 0 .. order, every inner break point and coordinate: the value at the
/// start of the later sub-interval minus that at the end of the earlier one (rows as getContinuityErrorMatrix).
/// Linear in the values; its matrix is rewritten for the partition of every input.
/// One operator is evaluated by one thread at a time.
class ContinuityError : public LinearPolToVec
{
public:
	ContinuityError(std::uint64_t n, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order);
	~ContinuityError() override;

protected:
	void refit(const IntervalPartitionXd& partition, SparseMatrix& matrix) const override;

private:
	std::uint64_t order;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators
