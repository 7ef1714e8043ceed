/*
 * Computes the tip pose by walking the prepared joints base to tip, composing each constant frame
 * and then that joint's motion. When the Jacobian is wanted, each column first holds the joint's
 * axis point and direction from that pass; a second loop turns them into columns once the tip
 * position is known.
 */
#include "Support/TRAC_IK/ChainKinematics.h"

#include <utility>

namespace TRAC_IK {

ChainKinematics::ChainKinematics(const KDL::Chain& chain)
{
	PreparedChain prepared = prepareChain(chain);
	m_joints = std::move(prepared.joints);
	m_afterLastJoint = prepared.afterLastJoint;
	// Sized once here so that compute() never allocates.
	m_jacobian.setZero(6, numberOfJoints());
}

void ChainKinematics::computePose(const Eigen::VectorXd& q)
{
	compute(q, false);
}

void ChainKinematics::computePoseAndJacobian(const Eigen::VectorXd& q)
{
	compute(q, true);
}

void ChainKinematics::compute(const Eigen::VectorXd& q, bool withJacobian)
{
	ChainFrame tip;
	for (std::size_t k = 0; k < m_joints.size(); ++k)
	{
		const PreparedJoint& joint = m_joints[k];
		tip.compose(joint.before);
		if (withJacobian)
		{
			// The axis and a point on it for now; turned into the column below, once the tip is known.
			const auto column = static_cast<Eigen::Index>(k);
			// Recorded before the motion: the turn or shift about this z axis leaves the axis line
			// itself unchanged.
			m_jacobian.block<3, 1>(0, column) = tip.translation;
			m_jacobian.block<3, 1>(3, column) = tip.rotation.col(2);
		}
		joint.move(tip, q[static_cast<Eigen::Index>(k)]);
	}
	tip.compose(m_afterLastJoint);
	m_base_T_tip.linear() = tip.rotation;
	m_base_T_tip.translation() = tip.translation;
	if (!withJacobian)
		return;
	for (std::size_t k = 0; k < m_joints.size(); ++k)
	{
		const PreparedJoint& joint = m_joints[k];
		const auto column = static_cast<Eigen::Index>(k);
		const Eigen::Vector3d axis = m_jacobian.block<3, 1>(3, column);
		if (joint.revolute)
		{
			const Eigen::Vector3d lever = tip.translation - m_jacobian.block<3, 1>(0, column);
			// Axis z through the origin with the tip at (1,0,0) gives (0,0,1) × (1,0,0) = (0,1,0):
			// per unit of joint value the tip moves along y.
			m_jacobian.block<3, 1>(0, column) = joint.scale * axis.cross(lever);
			m_jacobian.block<3, 1>(3, column) = joint.scale * axis;
		}
		else
		{
			m_jacobian.block<3, 1>(0, column) = joint.scale * axis;
			// A shift along the axis does not rotate the tip.
			m_jacobian.block<3, 1>(3, column).setZero();
		}
	}
}

}  // namespace TRAC_IK
