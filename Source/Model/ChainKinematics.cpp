/*
 * Builds, once per chain, a list of prepared joint motions, each with its tree-vector index, unit
 * factor and limits. It answers pose, Jacobian and inverse-kinematics queries by walking that
 * list. walk composes each joint's fixed transform and then its motion at the joint value, going
 * from base to tip. When a Jacobian is wanted, walk first stores each joint's axis and origin and
 * turns them into columns once the tip position is known. segmentPoses and segmentPose walk the
 * segment list through passSegment to give intermediate frames. solveNear repeats walk with damped
 * least-squares steps, clamps to the limits and restores q when it fails.
 */
#include "Source/Model/ChainKinematics.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>

#include <Eigen/Cholesky>
#include <kdl/chain.hpp>

#include "Source/Model/RobotJoint.h"

namespace Kestrova {
namespace Robotics {
namespace {

constexpr double millimetresPerMetre = 1000.0;
// Keeps the Newton step bounded next to a singular pose; far below the squared
// singular values of a well-conditioned arm, so it does not slow convergence there.
constexpr double dampingSquared = 1e-10;

}  // namespace

void ChainKinematics::toIsometry(const Frame& frame, Eigen::Isometry3d& pose)
{
	// Writes the matrix directly: the rotation goes into the upper-left 3x3, the translation into
	// the last column, and the bottom row becomes 0 0 0 1.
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
	TRAC_IK::PreparedChain prepared = TRAC_IK::prepareChain(chain);

	// Joints are found by name through an index: a search of the tree per chain
	// joint would make loading a chain of thousands of joints take the square of its length.
	std::unordered_map<std::string, Eigen::Index> treeIndexOfJoint;
	treeIndexOfJoint.reserve(treeJoints.size());
	for (size_t i = 0; i < treeJoints.size(); ++i)
		treeIndexOfJoint.emplace(treeJoints[i]->name(), static_cast<Eigen::Index>(i));

	m_joints.reserve(prepared.joints.size());
	for (size_t k = 0; k < prepared.joints.size(); ++k)
	{
		const std::string& name = prepared.jointNames[k];
		const auto found = treeIndexOfJoint.find(name);
		if (found == treeIndexOfJoint.end())
			throw std::runtime_error("The chain joint " + name + " is not an active joint of the robot tree");
		const RobotJoint& treeJoint = *treeJoints[static_cast<size_t>(found->second)];
		Joint joint;
		joint.motion = prepared.joints[k];
		joint.treeIndex = found->second;
		// Tree values of prismatic joints are in millimetres and the chain works in metres: 250 mm
		// × 0.001 = 0.25 m. Revolute values pass through unchanged in radians.
		joint.treeToChain = treeJoint.type() == RobotJoint::Type::Prismatic ? 1.0 / millimetresPerMetre : 1.0;
		// The limits are in tree units; solveNear clamps tree values against them.
		std::tie(joint.lower, joint.upper) = treeJoint.limits();
		m_joints.push_back(joint);
	}
	m_segments = std::move(prepared.segments);
	m_afterLastJoint = prepared.afterLastJoint;
}

bool ChainKinematics::fits(const Eigen::Ref<const Eigen::VectorXd>& q, Input input) const
{
	// A tree vector must have one entry per active tree joint, a chain vector one per movable
	// chain joint; for example, a 7-joint chain on a 9-joint tree takes 9 or 7 values by kind.
	return q.size() == (input == Input::Tree ? m_treeSize : jointCount());
}

double ChainKinematics::chainValue(const Eigen::Ref<const Eigen::VectorXd>& q, Input input, size_t joint) const
{
	if (input == Input::Chain)
		return q(static_cast<Eigen::Index>(joint));
	const Joint& j = m_joints[joint];
	// Takes this joint's entry from the tree vector and converts it into chain units.
	return q(j.treeIndex) * j.treeToChain;
}

void ChainKinematics::walk(const Eigen::Ref<const Eigen::VectorXd>& q, Input input, Frame& tip, Jacobian6Xd* jacobian) const
{
	// Starts from the identity, which is the chain's base frame.
	tip = Frame();
	for (size_t k = 0; k < m_joints.size(); ++k)
	{
		const Joint& joint = m_joints[k];
		// Moves to the joint's frame before it turns; the third column of that rotation is used as
		// the joint axis.
		tip.compose(joint.motion.before);
		if (jacobian)
		{
			// The axis and a point on it for now; turned into the column below, once the tip is known.
			const auto column = static_cast<Eigen::Index>(k);
			jacobian->block<3, 1>(0, column) = tip.translation;
			jacobian->block<3, 1>(3, column) = tip.rotation.col(2);
		}
		joint.motion.move(tip, chainValue(q, input, k));
	}
	// Adds the constant transform from the last joint to the tip.
	tip.compose(m_afterLastJoint);
	if (!jacobian)
		return;
	for (size_t k = 0; k < m_joints.size(); ++k)
	{
		const Joint& joint = m_joints[k];
		const auto column = static_cast<Eigen::Index>(k);
		const Eigen::Vector3d axis = jacobian->block<3, 1>(3, column);
		const double scale = joint.motion.scale;
		if (joint.motion.revolute)
		{
			// Revolute column: the linear part is axis × (tip − joint origin) and the angular part
			// is the axis, both scaled per unit of chain value. For axis z with the tip 0.5 m
			// along x from the joint, the linear part is (0, 0.5, 0).
			const Eigen::Vector3d lever = tip.translation - jacobian->block<3, 1>(0, column);
			jacobian->block<3, 1>(0, column) = scale * axis.cross(lever);
			jacobian->block<3, 1>(3, column) = scale * axis;
		}
		else
		{
			// Prismatic column: the tip moves along the axis and does not rotate.
			jacobian->block<3, 1>(0, column) = scale * axis;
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

void ChainKinematics::passSegment(
	const Eigen::Ref<const Eigen::VectorXd>& q, Input input, const TRAC_IK::PreparedSegment& segment, Frame& frame) const
{
	// A negative joint index marks a segment with no movable joint, so only its after transform is
	// applied.
	if (segment.joint >= 0)
	{
		const auto joint = static_cast<size_t>(segment.joint);
		frame.compose(segment.before);
		m_joints[joint].motion.move(frame, chainValue(q, input, joint));
	}
	frame.compose(segment.after);
}

bool ChainKinematics::segmentPoses(const Eigen::Ref<const Eigen::VectorXd>& q, Input input, Eigen::Isometry3d* poses) const
{
	if (!fits(q, input))
		return false;
	Frame frame;
	for (size_t i = 0; i < m_segments.size(); ++i)
	{
		passSegment(q, input, m_segments[i], frame);
		// Each pose is written after its segment, so poses[i] is the end of segment i.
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
	// A count of 0 runs no segments and leaves the identity frame.
	for (size_t i = 0; i < count; ++i)
	{
		passSegment(q, input, m_segments[i], frame);
	}
	toIsometry(frame, pose);
	return true;
}

bool ChainKinematics::jacobian(const Eigen::Ref<const Eigen::VectorXd>& q, Input input, Jacobian6Xd& jacobian) const
{
	if (!fits(q, input))
		return false;
	// Only the column count is checked, so a matrix that is reused at the right width is never
	// reallocated.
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
	// Kept so that q can be restored when the solve fails.
	workspace.start = q;
	const Eigen::Matrix3d target_R = base_T_target.linear();
	Jacobian6Xd& jacobian = workspace.jacobian;
	// Makes maxIterations + 1 error checks, with a step after every check but the last; the
	// default of 20 gives 21 checks and 20 steps.
	for (int iteration = 0; iteration <= tolerance.maxIterations; ++iteration)
	{
		Frame tip;
		walk(q, Input::Tree, tip, &jacobian);
		Eigen::Matrix<double, 6, 1> error;
		error.head<3>() = base_T_target.translation() - tip.translation;
		// The rotation error is the axis times the angle of target · tipᵀ, in base axes, to match
		// the angular rows of the Jacobian.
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
		// LDLT is enough because J Jᵀ plus the damping is symmetric positive definite.
		const Eigen::Matrix<double, 6, 1> weights = jjt.ldlt().solve(error);
		double largest = 0.0;
		// The step of joint k is column k · weights; the largest absolute step decides the shrink.
		for (Eigen::Index column = 0; column < jacobian.cols(); ++column)
			largest = std::max(largest, std::abs(jacobian.col(column).dot(weights)));
		// Scales the whole step by one factor and keeps its direction: a largest step of 0.5 with
		// maxJointStep 0.2 multiplies every step by 0.4.
		const double shrink = largest > tolerance.maxJointStep ? tolerance.maxJointStep / largest : 1.0;
		for (size_t k = 0; k < m_joints.size(); ++k)
		{
			const Joint& joint = m_joints[k];
			double& value = q(joint.treeIndex);
			// Dividing by treeToChain turns the chain step into tree units: a step of 0.002 m
			// becomes 2 mm for a prismatic joint.
			value += shrink * jacobian.col(static_cast<Eigen::Index>(k)).dot(weights) / joint.treeToChain;
			// A joint whose lower limit is above its upper limit is treated as unlimited and is
			// not clamped.
			if (joint.lower <= joint.upper)
				value = std::min(std::max(value, joint.lower), joint.upper);
		}
	}
	// Restored so that a failed solve leaves the caller's q as it was.
	q = workspace.start;
	return false;
}

}  // namespace Robotics
}  // namespace Kestrova
