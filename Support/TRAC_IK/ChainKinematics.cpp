#include "Support/TRAC_IK/ChainKinematics.h"

namespace TRAC_IK {
namespace {

Eigen::Isometry3d toEigen(const KDL::Frame& frame)
{
	Eigen::Isometry3d result = Eigen::Isometry3d::Identity();
	for (int row = 0; row < 3; ++row)
	{
		for (int column = 0; column < 3; ++column)
			result.linear()(row, column) = frame.M(row, column);
		result.translation()(row) = frame.p(row);
	}
	return result;
}

Eigen::Vector3d toEigen(const KDL::Vector& vector)
{
	return Eigen::Vector3d(vector.x(), vector.y(), vector.z());
}

}  // namespace

ChainKinematics::ChainKinematics(const KDL::Chain& chain)
{
	for (unsigned int index = 0; index < chain.getNrOfSegments(); ++index)
	{
		const KDL::Segment& segment = chain.getSegment(index);
		// A copy, because KDL caches the last pose inside the joint.
		const KDL::Joint joint = segment.getJoint();
		Link link;
		link.parent_T_tipAtZero = toEigen(segment.getFrameToTip());
		switch (joint.getType())
		{
			case KDL::Joint::RotAxis:
			case KDL::Joint::RotX:
			case KDL::Joint::RotY:
			case KDL::Joint::RotZ: link.motion = Motion::Rotation; break;
			case KDL::Joint::TransAxis:
			case KDL::Joint::TransX:
			case KDL::Joint::TransY:
			case KDL::Joint::TransZ: link.motion = Motion::Translation; break;
			default: link.motion = Motion::Fixed; break;
		}
		if (link.motion != Motion::Fixed)
		{
			link.axis = toEigen(joint.JointAxis()).normalized();
			link.axisPoint = toEigen(joint.JointOrigin());
			// KDL offers no getter for the scale; the unit twist reveals it. A
			// joint offset needs no handling: a KDL segment's tip frame already
			// includes the joint's pose at zero, so only the motion away from
			// zero, scale * q, remains.
			const KDL::Twist unitTwist = joint.twist(1.0);
			link.scale = toEigen(link.motion == Motion::Rotation ? unitTwist.rot : unitTwist.vel).dot(link.axis);
			++m_numberOfJoints;
		}
		m_links.push_back(link);
	}
	m_jacobian.setZero(6, m_numberOfJoints);
	m_axes.setZero(3, m_numberOfJoints);
	m_axisPoints.setZero(3, m_numberOfJoints);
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
	Eigen::Isometry3d base_T_link = Eigen::Isometry3d::Identity();
	int jointIndex = 0;
	for (const Link& link : m_links)
	{
		if (link.motion != Motion::Fixed)
		{
			const double value = link.scale * q[jointIndex];
			Eigen::Isometry3d parent_T_joint = Eigen::Isometry3d::Identity();
			if (link.motion == Motion::Rotation)
			{
				// A rotation about a line through axisPoint, not through the frame origin.
				parent_T_joint.linear() = Eigen::AngleAxisd(value, link.axis).toRotationMatrix();
				parent_T_joint.translation() = link.axisPoint - parent_T_joint.linear() * link.axisPoint;
			}
			else
				parent_T_joint.translation() = value * link.axis;
			if (withJacobian)
			{
				m_axes.col(jointIndex) = base_T_link.linear() * link.axis;
				m_axisPoints.col(jointIndex) = base_T_link * link.axisPoint;
			}
			base_T_link = base_T_link * parent_T_joint;
			++jointIndex;
		}
		base_T_link = base_T_link * link.parent_T_tipAtZero;
	}
	m_base_T_tip = base_T_link;
	if (!withJacobian)
		return;

	jointIndex = 0;
	for (const Link& link : m_links)
	{
		if (link.motion == Motion::Fixed)
			continue;
		const Eigen::Vector3d axis = m_axes.col(jointIndex);
		if (link.motion == Motion::Rotation)
		{
			const Eigen::Vector3d lever = m_base_T_tip.translation() - m_axisPoints.col(jointIndex);
			m_jacobian.col(jointIndex).head<3>() = link.scale * axis.cross(lever);
			m_jacobian.col(jointIndex).tail<3>() = link.scale * axis;
		}
		else
		{
			m_jacobian.col(jointIndex).head<3>() = link.scale * axis;
			m_jacobian.col(jointIndex).tail<3>().setZero();
		}
		++jointIndex;
	}
}

}  // namespace TRAC_IK
