#include "Source/Model/ChainKinematics.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <tuple>
#include <unordered_map>

#include <Eigen/Cholesky>
#include <kdl/chain.hpp>

#include "Source/Model/RobotJoint.h"

namespace Kestrova {
namespace Robotics {
namespace {

constexpr double millimetresPerMetre = 1000.0;
// Joint values at which a prepared segment is compared with KDL's own pose.
constexpr double checkValues[] = {0.7, -1.3};
constexpr double checkTolerance = 1e-9;
// Keeps the Newton step bounded next to a singular pose; far below the squared
// singular values of a well-conditioned arm, so it does not slow convergence there.
constexpr double dampingSquared = 1e-10;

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

void ChainKinematics::move(Frame& frame, const Joint& joint, double value) const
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

void ChainKinematics::toIsometry(const Frame& frame, Eigen::Isometry3d& pose)
{
	Eigen::Matrix4d& m = pose.matrix();
	for (int column = 0; column < 3; ++column)
	{
		for (int row = 0; row < 3; ++row)
			m(row, column) = frame.rotation(row, column);
		m(3, column) = 0.0;
	}
	for (int row = 0; row < 3; ++row)
		m(row, 3) = frame.translation(row);
	m(3, 3) = 1.0;
}

ChainKinematics::ChainKinematics(const KDL::Chain& chain, const std::vector<std::shared_ptr<const RobotJoint>>& treeJoints)
	: m_treeSize(static_cast<Eigen::Index>(treeJoints.size()))
{
	auto toFrame = [](const KDL::Frame& kdl) {
		Frame frame;
		for (unsigned int row = 0; row < 3; ++row)
		{
			for (unsigned int column = 0; column < 3; ++column)
				frame.rotation(row, column) = kdl.M(row, column);
			frame.translation(row) = kdl.p(row);
		}
		return frame;
	};
	auto inverse = [](const Frame& frame) {
		Frame inverted;
		inverted.rotation = frame.rotation.transpose();
		inverted.translation = -(inverted.rotation * frame.translation);
		return inverted;
	};
	auto product = [](Frame a, const Frame& b) {
		compose(a, b);
		return a;
	};

	// Joints are found by name through an index: a search of the tree per chain
	// joint would make loading a chain of thousands of joints take the square of its length.
	std::unordered_map<std::string, Eigen::Index> treeIndexOfJoint;
	treeIndexOfJoint.reserve(treeJoints.size());
	for (size_t i = 0; i < treeJoints.size(); ++i)
		treeIndexOfJoint.emplace(treeJoints[i]->name(), static_cast<Eigen::Index>(i));

	Frame sinceLastJoint;
	for (const KDL::Segment& kdlSegment : chain.segments)
	{
		const KDL::Joint& kdlJoint = kdlSegment.getJoint();
		const Frame atZero = toFrame(kdlSegment.pose(0.0));
		Segment segment;
		if (kdlJoint.getType() == KDL::Joint::Fixed)
		{
			segment.after = atZero;
			m_segments.push_back(segment);
			sinceLastJoint = product(sinceLastJoint, atZero);
			continue;
		}

		Joint joint;
		const int type = kdlJoint.getType();
		joint.revolute =
			type == KDL::Joint::RotAxis || type == KDL::Joint::RotX || type == KDL::Joint::RotY || type == KDL::Joint::RotZ;
		// The axis frame: origin on the joint axis, z along it.
		const Eigen::Vector3d axis = toEigen(kdlJoint.JointAxis()).normalized();
		const Eigen::Vector3d helper = std::abs(axis.x()) < 0.9 ? Eigen::Vector3d::UnitX() : Eigen::Vector3d::UnitY();
		const Eigen::Vector3d xAxis = helper.cross(axis).normalized();
		Frame axisFrame;
		axisFrame.rotation.col(0) = xAxis;
		axisFrame.rotation.col(1) = axis.cross(xAxis);
		axisFrame.rotation.col(2) = axis;
		axisFrame.translation = toEigen(kdlJoint.JointOrigin());
		const KDL::Twist unitTwist = kdlJoint.twist(1.0);
		joint.scale = axis.dot(toEigen(joint.revolute ? unitTwist.rot : unitTwist.vel));
		segment.before = axisFrame;
		segment.after = product(inverse(axisFrame), atZero);

		for (double value : checkValues)
		{
			Frame moved = segment.before;
			move(moved, joint, value);
			compose(moved, segment.after);
			const Frame expected = toFrame(kdlSegment.pose(value));
			const double difference = (moved.rotation - expected.rotation).cwiseAbs().maxCoeff() +
				(moved.translation - expected.translation).cwiseAbs().maxCoeff();
			if (!(difference < checkTolerance))
				throw std::runtime_error("The segment " + kdlSegment.getName() + " of joint " + kdlJoint.getName() +
					" does not move about or along a fixed axis; its chain cannot be prepared");
		}

		const auto found = treeIndexOfJoint.find(kdlJoint.getName());
		if (found == treeIndexOfJoint.end())
			throw std::runtime_error("The chain joint " + kdlJoint.getName() + " is not an active joint of the robot tree");
		const Eigen::Index index = found->second;
		const RobotJoint& treeJoint = *treeJoints[static_cast<size_t>(index)];
		joint.treeIndex = index;
		joint.treeToChain = treeJoint.type() == RobotJoint::Type::Prismatic ? 1.0 / millimetresPerMetre : 1.0;
		std::tie(joint.lower, joint.upper) = treeJoint.limits();
		joint.before = product(sinceLastJoint, axisFrame);
		sinceLastJoint = segment.after;

		segment.joint = static_cast<int>(m_joints.size());
		m_joints.push_back(joint);
		m_segments.push_back(segment);
	}
	m_afterLastJoint = sinceLastJoint;
}

bool ChainKinematics::fits(const Eigen::Ref<const Eigen::VectorXd>& q, Input input) const
{
	return q.size() == (input == Input::Tree ? m_treeSize : jointCount());
}

double ChainKinematics::chainValue(const Eigen::Ref<const Eigen::VectorXd>& q, Input input, size_t joint) const
{
	if (input == Input::Chain)
		return q(static_cast<Eigen::Index>(joint));
	const Joint& j = m_joints[joint];
	return q(j.treeIndex) * j.treeToChain;
}

void ChainKinematics::walk(const Eigen::Ref<const Eigen::VectorXd>& q, Input input, Frame& tip, Jacobian6Xd* jacobian) const
{
	tip = Frame();
	for (size_t k = 0; k < m_joints.size(); ++k)
	{
		const Joint& joint = m_joints[k];
		compose(tip, joint.before);
		if (jacobian)
		{
			// The axis and a point on it for now; turned into the column below, once the tip is known.
			const auto column = static_cast<Eigen::Index>(k);
			jacobian->block<3, 1>(0, column) = tip.translation;
			jacobian->block<3, 1>(3, column) = tip.rotation.col(2);
		}
		move(tip, joint, chainValue(q, input, k));
	}
	compose(tip, m_afterLastJoint);
	if (!jacobian)
		return;
	for (size_t k = 0; k < m_joints.size(); ++k)
	{
		const Joint& joint = m_joints[k];
		const auto column = static_cast<Eigen::Index>(k);
		const Eigen::Vector3d axis = jacobian->block<3, 1>(3, column);
		if (joint.revolute)
		{
			const Eigen::Vector3d lever = tip.translation - jacobian->block<3, 1>(0, column);
			jacobian->block<3, 1>(0, column) = joint.scale * axis.cross(lever);
			jacobian->block<3, 1>(3, column) = joint.scale * axis;
		}
		else
		{
			jacobian->block<3, 1>(0, column) = joint.scale * axis;
			jacobian->block<3, 1>(3, column).setZero();
		}
	}
}

bool ChainKinematics::tipPose(const Eigen::Ref<const Eigen::VectorXd>& q, Input input, Eigen::Isometry3d& base_T_tip) const
{
	if (!fits(q, input))
		return false;
	Frame tip;
	walk(q, input, tip, nullptr);
	toIsometry(tip, base_T_tip);
	return true;
}

bool ChainKinematics::segmentPoses(const Eigen::Ref<const Eigen::VectorXd>& q, Input input, Eigen::Isometry3d* poses) const
{
	if (!fits(q, input))
		return false;
	Frame frame;
	for (size_t i = 0; i < m_segments.size(); ++i)
	{
		const Segment& segment = m_segments[i];
		if (segment.joint >= 0)
		{
			compose(frame, segment.before);
			move(frame, m_joints[static_cast<size_t>(segment.joint)], chainValue(q, input, static_cast<size_t>(segment.joint)));
		}
		compose(frame, segment.after);
		toIsometry(frame, poses[i]);
	}
	return true;
}

bool ChainKinematics::segmentPose(
	const Eigen::Ref<const Eigen::VectorXd>& q, Input input, size_t count, Eigen::Isometry3d& pose) const
{
	if (!fits(q, input) || count > m_segments.size())
		return false;
	Frame frame;
	for (size_t i = 0; i < count; ++i)
	{
		const Segment& segment = m_segments[i];
		if (segment.joint >= 0)
		{
			compose(frame, segment.before);
			move(frame, m_joints[static_cast<size_t>(segment.joint)], chainValue(q, input, static_cast<size_t>(segment.joint)));
		}
		compose(frame, segment.after);
	}
	toIsometry(frame, pose);
	return true;
}

bool ChainKinematics::jacobian(const Eigen::Ref<const Eigen::VectorXd>& q, Input input, Jacobian6Xd& jacobian) const
{
	if (!fits(q, input))
		return false;
	if (jacobian.cols() != jointCount())
		jacobian.resize(6, jointCount());
	Frame tip;
	walk(q, input, tip, &jacobian);
	return true;
}

bool ChainKinematics::poseAndJacobian(
	const Eigen::Ref<const Eigen::VectorXd>& q, Input input, Eigen::Isometry3d& base_T_tip, Jacobian6Xd& jacobian) const
{
	if (!fits(q, input))
		return false;
	if (jacobian.cols() != jointCount())
		jacobian.resize(6, jointCount());
	Frame tip;
	walk(q, input, tip, &jacobian);
	toIsometry(tip, base_T_tip);
	return true;
}

bool ChainKinematics::solveNear(
	const Eigen::Isometry3d& base_T_target, Eigen::VectorXd& q, Workspace& workspace, const Tolerance& tolerance) const
{
	if (!fits(q, Input::Tree))
		return false;
	if (workspace.jacobian.cols() != jointCount())
		workspace.jacobian.resize(6, jointCount());
	workspace.start = q;
	const Eigen::Matrix3d target_R = base_T_target.linear();
	Jacobian6Xd& jacobian = workspace.jacobian;
	for (int iteration = 0; iteration <= tolerance.maxIterations; ++iteration)
	{
		Frame tip;
		walk(q, Input::Tree, tip, &jacobian);
		Eigen::Matrix<double, 6, 1> error;
		error.head<3>() = base_T_target.translation() - tip.translation;
		const Eigen::AngleAxisd rotationError(Eigen::Matrix3d(target_R * tip.rotation.transpose()));
		error.tail<3>() = rotationError.angle() * rotationError.axis();
		if (error.head<3>().norm() <= tolerance.linear && error.tail<3>().norm() <= tolerance.angular)
			return true;
		if (iteration == tolerance.maxIterations)
			break;

		// Least-norm step: dq = Jᵀ (J Jᵀ + λ² I)⁻¹ e, accumulated column by column.
		Eigen::Matrix<double, 6, 6> jjt = dampingSquared * Eigen::Matrix<double, 6, 6>::Identity();
		for (Eigen::Index column = 0; column < jacobian.cols(); ++column)
			jjt.noalias() += jacobian.col(column) * jacobian.col(column).transpose();
		const Eigen::Matrix<double, 6, 1> weights = jjt.ldlt().solve(error);
		double largest = 0.0;
		for (Eigen::Index column = 0; column < jacobian.cols(); ++column)
			largest = std::max(largest, std::abs(jacobian.col(column).dot(weights)));
		const double shrink = largest > tolerance.maxJointStep ? tolerance.maxJointStep / largest : 1.0;
		for (size_t k = 0; k < m_joints.size(); ++k)
		{
			const Joint& joint = m_joints[k];
			double& value = q(joint.treeIndex);
			value += shrink * jacobian.col(static_cast<Eigen::Index>(k)).dot(weights) / joint.treeToChain;
			if (joint.lower <= joint.upper)
				value = std::min(std::max(value, joint.lower), joint.upper);
		}
	}
	q = workspace.start;
	return false;
}

}  // namespace Robotics
}  // namespace Kestrova
