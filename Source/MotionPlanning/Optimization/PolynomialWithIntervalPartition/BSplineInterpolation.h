#pragma once

#include "Source/MotionPlanning/IntervalPartitionXd.h"
#include "Source/MotionPlanning/Optimization/AbstractFunctionDenseDifferential.h"
#include "Source/MotionPlanning/Polynomial.h"

#include <Eigen/Core>

#include <cstdint>
#include <memory>
#include <vector>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition {

/// The piecewise polynomial of nglp points per sub-interval through fixed
/// waypoints, as a function of the partition: for each partition the values
/// solve the square system of InterpolationConstraints (the waypoints,
/// continuity up to order nglp - 2, zero boundary derivatives alternating between
/// start and end). The Jacobian with respect to the lengths comes from
/// differentiating that system: dv/dl = -A^-1 * dc/dl.
///
/// Output rows: the nIntervals lengths (passed through), then the values.
/// Evaluations rewrite the working state: one thread at a time.
class BSplineInterpolation : public AbstractFunctionDenseDifferential<IntervalPartitionXd, Polynomial>
{
public:
	class Impl;

	/// Throws std::invalid_argument for fewer than two waypoints, waypoints of
	/// different lengths (also logged) or fewer than 2 points per sub-interval.
	BSplineInterpolation(const std::vector<Eigen::VectorXd>& waypoints, std::uint64_t nglp);
	~BSplineInterpolation() override;

	/// Zeros on nIntervals sub-intervals of length 2.
	Any codomainBufferImpl() const override;
	/// False, logged, when the partition has not nIntervals sub-intervals, a length
	/// is not a number above 0.001, or the system cannot be factorised; y is then
	/// left unchanged.
	bool valueImpl(const IntervalPartitionXd& x, Polynomial& y) const override;
	bool valueAndDifferentialDenseImpl(const IntervalPartitionXd& x, Polynomial& y, DenseJacobianRef& J) const override;

private:
	std::uint64_t nIntervals;
	std::uint64_t continuityOrder;
	std::uint64_t nglp;
	std::uint64_t dim;
	std::unique_ptr<Impl> impl;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition
