#pragma once

#include "Source/MotionPlanning/Optimization/FunctionTypes.h"
#include "Source/MotionPlanning/Optimization/InterpolationConstraints.h"
#include "Source/MotionPlanning/Optimization/PolynomialWithIntervalPartition/BSplineInterpolation.h"

#include <Eigen/SparseCore>
#include <Eigen/SparseLU>

#include <cstdint>
#include <vector>

namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition {

/// Working state of the B-spline operators: the interpolation constraints, whose
/// waypoint bounds form the right-hand side, and the factorised value block A of
/// their Jacobian. The constraints are linear in the values, c(l, v) = A(l)*v, so
/// the interpolant is v = A(l)^-1 * b.
class BSplineInterpolation::Impl
{
public:
	/// Every bound zero.
	Impl(std::uint64_t nIntervals, std::uint64_t nglp, std::uint64_t dim);
	explicit Impl(const std::vector<Eigen::VectorXd>& waypoints, std::uint64_t nglp);

	/// Re-reads the right-hand side from the constraints' bounds.
	void refreshRightHandSide();
	/// Solves for the values on the partition into y and keeps A factorised.
	/// False, logged, with y unchanged, when the partition or y does not fit, the
	/// constraints refuse the lengths or A cannot be factorised.
	bool solve(const IntervalPartitionXd& partition, Polynomial& y);
	/// After a successful solve: the identity on the length rows and -A^-1*dc/dl
	/// on the value rows of the first nIntervals columns of J.
	bool writeLengthColumns(DenseJacobianRef& J);
	/// After a successful solve: A^-1 * rightHandSide.
	Eigen::MatrixXd solveWithFactorisation(const Eigen::MatrixXd& rightHandSide) const;

	PolynomialWithIntervalPartitionConstraints::InterpolationConstraints constraints;
	SparseMatrix jacobian;
	Eigen::SparseMatrix<double, Eigen::ColMajor, int> valueJacobian;
	Eigen::VectorXd variables;
	Eigen::VectorXd constraintValues;
	Eigen::VectorXd rightHandSide;

private:
	void initialise();
	bool evaluateConstraints();
	std::uint64_t valueCount() const;

	Eigen::SparseLU<Eigen::SparseMatrix<double, Eigen::ColMajor, int>, Eigen::COLAMDOrdering<int>> solver;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::PolynomialWithIntervalPartition
