#pragma once

#include <vector>

#include <Eigen/Geometry>
#include <kdl/chain.hpp>

#include "Support/TRAC_IK/PreparedChain.h"

namespace TRAC_IK {

/// Forward kinematics and the geometric Jacobian of a serial KDL chain, in one
/// pass and without allocating.
///
/// The chain is prepared once at construction (prepareChain), so a call makes one
/// small product and one turn per joint and never touches KDL's segment objects.
/// Each thread needs its own object: compute() writes the object's results.
class ChainKinematics
{
public:
	/// Throws std::runtime_error for a segment that does not move about or along a
	/// fixed axis (KDL's joint kinds all do).
	explicit ChainKinematics(const KDL::Chain& chain);

	int numberOfJoints() const { return static_cast<int>(m_joints.size()); }

	/// Pose of the chain tip in the chain base frame at q (q has numberOfJoints() entries).
	void computePose(const Eigen::VectorXd& q);
	/// Pose and 6 x n Jacobian (linear rows first, reference point at the tip,
	/// expressed in the base frame) at q.
	void computePoseAndJacobian(const Eigen::VectorXd& q);

	const Eigen::Isometry3d& base_T_tip() const { return m_base_T_tip; }
	const Eigen::Matrix<double, 6, Eigen::Dynamic>& jacobian() const { return m_jacobian; }

private:
	void compute(const Eigen::VectorXd& q, bool withJacobian);

	std::vector<PreparedJoint> m_joints;
	/// The constant frame from the last joint's moved frame (or the base) to the tip.
	ChainFrame m_afterLastJoint;
	Eigen::Isometry3d m_base_T_tip = Eigen::Isometry3d::Identity();
	Eigen::Matrix<double, 6, Eigen::Dynamic> m_jacobian;
};

}  // namespace TRAC_IK
