#pragma once

#include "Source/MotionPlanning/IntervalPartitionXd.h"
#include "Source/MotionPlanning/Optimization/AbstractFunctionDenseDifferential.h"
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/BSplineInterpolation.h"
#include "Source/MotionPlanning/Polynomial.h"

#include <Eigen/Core>

#include <cstdint>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition {

/// As BSplineInterpolation, with some waypoints fixed at construction and the
/// others ("free", in ascending index order) given with the partition at every
/// evaluation. Jacobian columns: the lengths, then dim per free waypoint; rows:
/// the lengths, then the values.
/// Evaluations rewrite the working state: one thread at a time.
class BSplineInterpolationWithVariableWaypoints
	: public AbstractFunctionDenseDifferential<std::tuple<IntervalPartitionXd, std::vector<Eigen::VectorXd>>, Polynomial>
{
public:
	using FixedWaypoints = std::vector<std::pair<std::uint64_t, Eigen::VectorXd>>;

	/// Throws std::invalid_argument for fewer than two waypoints, no fixed
	/// waypoint (the dimension comes from them), a fixed index out of range or
	/// given twice, fixed waypoints of different lengths, or fewer than 2 points
	/// per sub-interval.
	BSplineInterpolationWithVariableWaypoints(
		std::uint64_t numberOfWaypoints, const FixedWaypoints& fixedWaypoints, std::uint64_t nglp);
	~BSplineInterpolationWithVariableWaypoints() override;

	Any codomainBufferImpl() const override;
	/// False, logged, for a wrong number or length of free waypoints and in the
	/// cases of BSplineInterpolation::valueImpl; y is then left unchanged.
	bool valueImpl(DomainArg x, Polynomial& y) const override;
	bool valueAndDifferentialDenseImpl(DomainArg x, Polynomial& y, DenseJacobianRef& J) const override;

	const std::vector<std::uint64_t>& freeWaypoints() const { return freeWaypointIndices; }

private:
	bool setFreeWaypoints(const std::vector<Eigen::Ref<const Eigen::VectorXd>>& waypoints) const;

	std::uint64_t nIntervals;
	std::uint64_t nFreeWaypoints;
	std::uint64_t continuityOrder;
	std::uint64_t nglp;
	std::uint64_t dim;
	FixedWaypoints fixedWaypoints;
	std::vector<std::uint64_t> freeWaypointIndices;
	mutable Eigen::MatrixXd waypointRightHandSide;
	std::unique_ptr<BSplineInterpolation::Impl> impl;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition
