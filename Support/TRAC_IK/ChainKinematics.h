#pragma once

#include <vector>

#include <Eigen/Geometry>
#include <kdl/chain.hpp>

namespace TRAC_IK {

/// Forward kinematics and the geometric Jacobian of a serial KDL chain, in one
/// pass and without allocating.
///
/// The chain is prepared once at construction: every joint is reduced to a turn
/// about (or a shift along) the z axis of a constant frame, and the constant
/// frames between joints, fixed segments included, are multiplied together
/// beforehand. So a call makes one small product and one turn per joint, and the
/// object never touches KDL's segment objects again (KDL caches joint poses
/// inside them, which makes sharing one chain between threads unsafe). Each thread
/// needs its own object: compute() writes the object's results.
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
	/// A rigid transform as a rotation and a translation.
	struct Frame
	{
		Eigen::Matrix3d rotation = Eigen::Matrix3d::Identity();
		Eigen::Vector3d translation = Eigen::Vector3d::Zero();
	};

	/// One movable joint: the constant frame from the previous joint's moved frame
	/// (or the base) to this joint's axis frame, whose z axis is the joint axis.
	struct Joint
	{
		Frame before;
		bool revolute = true;
		/// Geometric motion per unit of joint value.
		double scale = 1.0;
	};

	static void compose(Frame& frame, const Frame& next);
	static void move(Frame& frame, const Joint& joint, double value);
	void compute(const Eigen::VectorXd& q, bool withJacobian);

	std::vector<Joint> m_joints;
	/// The constant frame from the last joint's moved frame (or the base) to the tip.
	Frame m_afterLastJoint;
	Eigen::Isometry3d m_base_T_tip = Eigen::Isometry3d::Identity();
	Eigen::Matrix<double, 6, Eigen::Dynamic> m_jacobian;
};

}  // namespace TRAC_IK
