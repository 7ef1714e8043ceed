#pragma once

#include "Source/MotionPlanning/IntervalPartitionXd.h"
#include "Source/MotionPlanning/Optimization/AbstractFunctionDenseDifferential.h"

#include <Eigen/Core>

#include <cstdint>

namespace Kestrova::Robotics::MotionPlanning::Optimization::Interval {

/// A vector of n sub-interval lengths as a partition: the output keeps its start
/// and ends at the start plus the sum of the lengths. Lengths are taken as they
/// come (zero or negative ones too).
class VectorToIntervalPartition : public AbstractFunctionDenseDifferential<Eigen::VectorXd, IntervalPartitionXd>
{
public:
	explicit VectorToIntervalPartition(std::uint64_t n);
	~VectorToIntervalPartition() override;

	/// [0, n] in n sub-intervals of length 1.
	Any codomainBufferImpl() const override;
	/// False when the output has not n sub-intervals or x not n entries.
	bool valueImpl(const Eigen::Ref<const Eigen::VectorXd>& x, IntervalPartitionXd& y) const override;
	/// The Jacobian is the n x n identity.
	bool valueAndDifferentialDenseImpl(
		const Eigen::Ref<const Eigen::VectorXd>& x, IntervalPartitionXd& y, DenseJacobianRef& J) const override;

private:
	std::uint64_t n;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::Interval
