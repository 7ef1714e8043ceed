#include "Support/TRAC_IK/ChainKinematics.h"

#include <cmath>
#include <stdexcept>

namespace TRAC_IK {
namespace {

// Joint values at which a prepared segment is compared with KDL's own pose.
constexpr double checkValues[] = {0.7, -1.3};
constexpr double checkTolerance = 1e-9;

Eigen::Vector3d toEigen(const KDL::Vector& v)
{
	return Eigen::Vector3d(v.x(), v.y(), v.z());
}

}  // namespace

void ChainKinematics::compose(Frame& frame, const Frame& next)
{
	// Written out: small fixed-size products that the compiler inlines and keeps in registers.
	const Eigen::Matrix3d& r = frame.rotation;
	const Eigen::Matrix3d& n = next.rotation;
	const Eigen::Vector3d& t = next.translation;
	for (int row = 0; row < 3; ++row)
		frame.translation(row) += r(row, 0) * t(0) + r(row, 1) * t(1) + r(row, 2) * t(2);
	Eigen::Matrix3d product;
	for (int column = 0; column < 3; ++column)
	{
		for (int row = 0; row < 3; ++row)
			product(row, column) = r(row, 0) * n(0, column) + r(row, 1) * n(1, column) + r(row, 2) * n(2, column);
	}
	frame.rotation = product;
}

void ChainKinematics::move(Frame& frame, const Joint& joint, double value)
{
	const double motion = joint.scale * value;
	if (joint.revolute)
	{
		// frame · Rz(motion): only the x and y columns turn.
		const double c = std::cos(motion);
		const double s = std::sin(motion);
		for (int row = 0; row < 3; ++row)
		{
			const double x = frame.rotation(row, 0);
			const double y = frame.rotation(row, 1);
			frame.rotation(row, 0) = c * x + s * y;
			frame.rotation(row, 1) = c * y - s * x;
		}
	}
	else
	{
		for (int row = 0; row < 3; ++row)
			frame.translation(row) += motion * frame.rotation(row, 2);
	}
}

ChainKinematics::ChainKinematics(const KDL::Chain& chain)
{
	const auto toFrame = [](const KDL::Frame& kdl) {
		Frame frame;
		for (unsigned int row = 0; row < 3; ++row)
		{
			for (unsigned int column = 0; column < 3; ++column)
				frame.rotation(row, column) = kdl.M(row, column);
			frame.translation(row) = kdl.p(row);
		}
		return frame;
	};
	const auto inverse = [](const Frame& frame) {
		Frame inverted;
		inverted.rotation = frame.rotation.transpose();
		inverted.translation = -(inverted.rotation * frame.translation);
		return inverted;
	};
	const auto product = [](Frame a, const Frame& b) {
		compose(a, b);
		return a;
	};

	Frame sinceLastJoint;
	for (const KDL::Segment& segment : chain.segments)
	{
		// A copy, because KDL caches the last pose inside the joint.
		const KDL::Joint joint = segment.getJoint();
		const Frame atZero = toFrame(segment.pose(0.0));
		if (joint.getType() == KDL::Joint::Fixed)
		{
			sinceLastJoint = product(sinceLastJoint, atZero);
			continue;
		}

		Joint prepared;
		const int type = joint.getType();
		prepared.revolute =
			type == KDL::Joint::RotAxis || type == KDL::Joint::RotX || type == KDL::Joint::RotY || type == KDL::Joint::RotZ;
		// The axis frame: origin on the joint axis, z along it.
		const Eigen::Vector3d axis = toEigen(joint.JointAxis()).normalized();
		const Eigen::Vector3d helper = std::abs(axis.x()) < 0.9 ? Eigen::Vector3d::UnitX() : Eigen::Vector3d::UnitY();
		const Eigen::Vector3d xAxis = helper.cross(axis).normalized();
		Frame axisFrame;
		axisFrame.rotation.col(0) = xAxis;
		axisFrame.rotation.col(1) = axis.cross(xAxis);
		axisFrame.rotation.col(2) = axis;
		axisFrame.translation = toEigen(joint.JointOrigin());
		// KDL offers no getter for the scale; the unit twist reveals it. A joint
		// offset needs no handling: the segment's pose at zero already includes it.
		const KDL::Twist unitTwist = joint.twist(1.0);
		prepared.scale = axis.dot(toEigen(prepared.revolute ? unitTwist.rot : unitTwist.vel));
		const Frame after = product(inverse(axisFrame), atZero);

		for (double value : checkValues)
		{
			Frame moved = axisFrame;
			move(moved, prepared, value);
			compose(moved, after);
			const Frame expected = toFrame(segment.pose(value));
			const double difference = (moved.rotation - expected.rotation).cwiseAbs().maxCoeff() +
				(moved.translation - expected.translation).cwiseAbs().maxCoeff();
			if (!(difference < checkTolerance))
				throw std::runtime_error("The segment " + segment.getName() + " of joint " + joint.getName() +
					" does not move about or along a fixed axis");
		}

		prepared.before = product(sinceLastJoint, axisFrame);
		sinceLastJoint = after;
		m_joints.push_back(prepared);
	}
	m_afterLastJoint = sinceLastJoint;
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
	Frame tip;
	for (std::size_t k = 0; k < m_joints.size(); ++k)
	{
		const Joint& joint = m_joints[k];
		compose(tip, joint.before);
		if (withJacobian)
		{
			// The axis and a point on it for now; turned into the column below, once the tip is known.
			const auto column = static_cast<Eigen::Index>(k);
			m_jacobian.block<3, 1>(0, column) = tip.translation;
			m_jacobian.block<3, 1>(3, column) = tip.rotation.col(2);
		}
		move(tip, joint, q[static_cast<Eigen::Index>(k)]);
	}
	compose(tip, m_afterLastJoint);
	m_base_T_tip.linear() = tip.rotation;
	m_base_T_tip.translation() = tip.translation;
	if (!withJacobian)
		return;
	for (std::size_t k = 0; k < m_joints.size(); ++k)
	{
		const Joint& joint = m_joints[k];
		const auto column = static_cast<Eigen::Index>(k);
		const Eigen::Vector3d axis = m_jacobian.block<3, 1>(3, column);
		if (joint.revolute)
		{
			const Eigen::Vector3d lever = tip.translation - m_jacobian.block<3, 1>(0, column);
			m_jacobian.block<3, 1>(0, column) = joint.scale * axis.cross(lever);
			m_jacobian.block<3, 1>(3, column) = joint.scale * axis;
		}
		else
		{
			m_jacobian.block<3, 1>(0, column) = joint.scale * axis;
			m_jacobian.block<3, 1>(3, column).setZero();
		}
	}
}

}  // namespace TRAC_IK
