/*
 * Turns a vector of n sub-interval lengths into a partition. The lengths are copied in, and the
 * interval is rebuilt from its old left limit and the sum of the lengths. Each output length
 * equals one input entry, so the Jacobian is the identity.
 */
#include "Source/MotionPlanning/Optimization/Interval/VectorToIntervalPartition.h"

namespace Kestrova::Robotics::MotionPlanning::Optimization::Interval {

VectorToIntervalPartition::VectorToIntervalPartition(std::uint64_t n)
	: AbstractFunctionDenseDifferential<Eigen::VectorXd, IntervalPartitionXd>(static_cast<int>(n), static_cast<int>(n))
	, n(n)
{}

VectorToIntervalPartition::~VectorToIntervalPartition() = default;

Any VectorToIntervalPartition::codomainBufferImpl() const
{
	return Any(IntervalPartitionXd(0.0, static_cast<double>(n), static_cast<int>(n)));
}

bool VectorToIntervalPartition::valueImpl(const Eigen::Ref<const Eigen::VectorXd>& x, IntervalPartitionXd& y) const
{
	const auto count = static_cast<Eigen::Index>(n);
	// Both sizes must be n; a mismatch returns false before y is touched.
	if (x.size() != count || static_cast<Eigen::Index>(y.size()) != count)
	{
		return false;
	}
	y.subIntervalLengths = x;
	// Runs after the lengths are copied, and keeps the left limit the buffer already had.
	y.interval() = MotionPlanning::Interval(y.interval().leftLimit(), x.sum());
	return true;
}

bool VectorToIntervalPartition::valueAndDifferentialDenseImpl(
	const Eigen::Ref<const Eigen::VectorXd>& x, IntervalPartitionXd& y, DenseJacobianRef& J) const
{
	if (!valueImpl(x, y))
	{
		return false;
	}
	J.setIdentity();
	return true;
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::Interval
