/*
 * Sums a partition's stored sub-interval lengths into one number. Each length adds with weight 1,
 * so the dense Jacobian is a row of ones and evaluation does not fail.
 */
#include "Source/MotionPlanning/Optimization/Interval/Length.h"

namespace Kestrova::Robotics::MotionPlanning::Optimization::Interval {

Length::Length(std::uint64_t n)
	: AbstractFunctionDenseDifferential<IntervalPartitionXd, double>(static_cast<int>(n), 1)
	, n(n)
{}

Length::~Length() = default;

Any Length::codomainBufferImpl() const
{
	return Any(0.0);
}

bool Length::valueImpl(const IntervalPartitionXd& x, double& y) const
{
	y = x.constSubIntervalLengths.sum();
	return true;
}

bool Length::valueAndDifferentialDenseImpl(const IntervalPartitionXd& x, double& y, DenseJacobianRef& J) const
{
	if (!valueImpl(x, y))
	{
		return false;
	}
	J.setOnes();
	return true;
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::Interval
