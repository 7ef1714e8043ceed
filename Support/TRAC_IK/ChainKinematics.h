#pragma once

#include <vector>

#include <Eigen/Geometry>
#include <kdl/chain.hpp>

namespace TRAC_IK {

/// Forward kinematics and the geometric Jacobian of a serial KDL chain, in one
/// pass and without allocating.
///
/// The chain is copied into a plain table at construction, so an object never
/// touches KDL's segment objects again (KDL caches joint poses inside them,
/// which makes sharing one chain between threads unsafe). Each thread needs its
/// own object: compute() writes the object's results.
class ChainKinematics
{
public:
	explicit ChainKinematics(const KDL::Chain& chain);

	int numberOfJoints() const { return m_numberOfJoints; }

	/// Pose of the chain tip in the chain base frame at q (q has numberOfJoints() entries).
	void computePose(const Eigen::VectorXd& q);
	/// Pose and 6 x n Jacobian (linear rows first, reference point at the tip,
	/// expressed in the base frame) at q.
	void computePoseAndJacobian(const Eigen::VectorXd& q);

	const Eigen::Isometry3d& base_T_tip() const { return m_base_T_tip; }
	const Eigen::Matrix<double, 6, Eigen::Dynamic>& jacobian() const { return m_jacobian; }

private:
	enum class Motion
	{
		Fixed,
		Rotation,
		Translation
	};

	struct Link
	{
		Motion motion = Motion::Fixed;
		/// Unit direction of the joint axis and a point on it, in the segment's parent frame.
		Eigen::Vector3d axis = Eigen::Vector3d::UnitZ();
		Eigen::Vector3d axisPoint = Eigen::Vector3d::Zero();
		double scale = 1.0;
		/// The segment's tip in its parent frame with the joint at zero.
		Eigen::Isometry3d parent_T_tipAtZero = Eigen::Isometry3d::Identity();
	};

	void compute(const Eigen::VectorXd& q, bool withJacobian);

	std::vector<Link> m_links;
	int m_numberOfJoints = 0;
	Eigen::Isometry3d m_base_T_tip = Eigen::Isometry3d::Identity();
	Eigen::Matrix<double, 6, Eigen::Dynamic> m_jacobian;
	/// Per joint, its axis and a point on it in the base frame (scratch for the Jacobian).
	Eigen::Matrix<double, 3, Eigen::Dynamic> m_axes;
	Eigen::Matrix<double, 3, Eigen::Dynamic> m_axisPoints;
};

}  // namespace TRAC_IK
