#pragma once

#include "Source/MotionPlanning/Optimization/PolynomialOperators/LinearPolToVec.h"

#include <cstdint>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators {

/// The order-th derivative, in the polynomial's parameter, at the start.
/// Linear in the values; its matrix is rewritten for the partition of every input.
/// One operator is evaluated by one thread at a time.
class InitialPointDerivative : public LinearPolToVec
{
public:
	InitialPointDerivative(std::uint64_t n, std::uint64_t nglp, std::uint64_t dim, std::uint64_t order);
	~InitialPointDerivative() override;

protected:
	void refit(const IntervalPartitionXd& partition, SparseMatrix& matrix) const override;

private:
	std::uint64_t order;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialOperators
