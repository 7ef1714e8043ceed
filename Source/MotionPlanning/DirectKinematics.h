#pragma once

#include "Source/MotionPlanning/Optimization/AbstractFunctionDenseDifferential.h"
#include "Source/MotionPlanning/Optimization/SE3Operators/PolynomialLift.h"

#include <Eigen/Geometry>

#include <cstdint>
#include <memory>
#include <string>

namespace Kestrova::Robotics::MotionPlanning {

/// Forward kinematics of the chain from a base link to a tip link of a URDF as a
/// differentiable function: the joint values of the chain's movable joints, in
/// chain order, to the tip's pose in the base link's frame, in the URDF's units
/// (metres). The 6 x n Jacobian holds the linear velocity of the tip's origin
/// (rows 0-2) and the angular velocity (rows 3-5), both in the base frame: the
/// pose tangent coordinates of the SE(3) operators.
///
/// Joints of the URDF outside the chain (a hand beyond the flange, say) are not
/// variables. A description that cannot be parsed or a chain that cannot be found
/// is logged at construction; the object then has no variables and every
/// evaluation fails with a message.
///
/// The KDL solvers keep work state: one instance is evaluated by one thread at a
/// time; copies are independent.
class DirectKinematics : public Optimization::AbstractFunctionDenseDifferential<Eigen::VectorXd, Eigen::Isometry3d>
{
public:
	DirectKinematics(const std::string& urdf, const std::string& baseLink, const std::string& tipLink);
	/// Parses the other's description again; counters and timers start at zero.
	DirectKinematics(const DirectKinematics& other);
	~DirectKinematics() override;

	Optimization::Any codomainBufferImpl() const override;
	bool valueImpl(const Eigen::Ref<const Eigen::VectorXd>& q, Eigen::Isometry3d& pose) const override;
	bool valueAndDifferentialDenseImpl(
		const Eigen::Ref<const Eigen::VectorXd>& q, Eigen::Isometry3d& pose, Optimization::DenseJacobianRef& J) const override;

private:
	struct Impl;
	std::unique_ptr<Impl> impl;
};

/// DirectKinematics at every collocation point of a joint-space polynomial with
/// numberOfIntervals sub-intervals of nglp points: a pose polynomial, with a
/// block-diagonal Jacobian of one 6 x n block per point.
class PolynomialDirectKinematics : public Optimization::SE3Operators::PolynomialLift
{
public:
	PolynomialDirectKinematics(const std::string& urdf, const std::string& baseLink, const std::string& tipLink,
		std::uint64_t numberOfIntervals, std::uint64_t nglp);
	~PolynomialDirectKinematics() override;
};

}  // namespace Kestrova::Robotics::MotionPlanning
