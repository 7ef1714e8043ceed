#pragma once

#include "Source/MotionPlanning/IntervalPartitionXd.h"
#include "Source/MotionPlanning/Optimization/AbstractFunctionDenseDifferential.h"

#include <cstdint>

namespace Kestrova::Robotics::MotionPlanning::Optimization::Interval {

/// The total length of a partition of n sub-intervals: the plain sum of its
/// stored lengths (on a consistent partition, the length of its interval).
class Length : public AbstractFunctionDenseDifferential<IntervalPartitionXd, double>
{
public:
	explicit Length(std::uint64_t n);
	~Length() override;

	Any codomainBufferImpl() const override;
	bool valueImpl(const IntervalPartitionXd& x, double& y) const override;
	/// The Jacobian is a row of ones.
	bool valueAndDifferentialDenseImpl(const IntervalPartitionXd& x, double& y, DenseJacobianRef& J) const override;

private:
	std::uint64_t n;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::Interval
