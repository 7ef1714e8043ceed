#pragma once

#include "Source/MotionPlanning/Optimization/AbstractFunctionDenseDifferential.h"
#include "Source/MotionPlanning/Optimization/AbstractFunctionSparseDifferential.h"
#include "Source/MotionPlanning/Polynomial.h"
#include "Source/MotionPlanning/PolynomialSE3.h"

#include <Eigen/Geometry>

#include <cstdint>
#include <memory>

namespace Kestrova::Robotics::MotionPlanning::Optimization::SE3Operators {

/// Applies a differentiable function from R^n to poses at every collocation
/// point of an n-dimensional polynomial, giving the cached poses of a pose
/// polynomial on the same partition. The Jacobian is block-diagonal, one m x n
/// block per point (m the function's codomain dimension, 6 for poses).
///
/// The lifted function's own counters and timers record every per-point call,
/// so lifts that share one function by reference share its statistics (and must
/// be evaluated by one thread at a time together). A point at which the function
/// fails makes the result false, after the walk has visited every point.
class PolynomialLift : public AbstractFunctionSparseDifferential<Polynomial, SE3::PolynomialSE3>
{
public:
	using LiftedFunction = AbstractFunctionDenseDifferential<Eigen::VectorXd, Eigen::Isometry3d>;

	/// f is borrowed and must outlive the lift.
	PolynomialLift(const LiftedFunction& f, std::uint64_t numberOfIntervals, std::uint64_t nglp);
	PolynomialLift(std::unique_ptr<LiftedFunction> f, std::uint64_t numberOfIntervals, std::uint64_t nglp);
	~PolynomialLift() override;

	SparseMatrix differentialSparsityStructure() const override;
	Any codomainBufferImpl() const override;
	bool valueImpl(const Polynomial& x, SE3::PolynomialSE3& y) const override;
	bool valueAndDifferentialSparseImpl(const Polynomial& x, SE3::PolynomialSE3& y, SparseJacobianRef& J) const override;

private:
	std::unique_ptr<LiftedFunction> ownedFunction;
	const LiftedFunction& function;
	std::uint64_t nglp;
	std::uint64_t numberOfIntervals;
	mutable DenseMatrix work;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::SE3Operators
