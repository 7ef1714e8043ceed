#pragma once

#include <Eigen/Geometry>

namespace TRAC_IK {

/// The part of the pose error that lies outside the caller's tolerances.
///
/// The error is what is left to move from the current tip pose to the target,
/// expressed in the target frame (linear x, y, z in metres, then the rotation
/// vector's x, y, z in radians), so a tolerance names an axis of the wanted
/// pose: a large angular z tolerance lets the tool spin about its own z axis.
/// A component within its tolerance counts as zero; beyond it, only the excess
/// counts. The cost ½|excess|² is then continuous, and a pose is accepted when
/// |excess| < eps.
class PoseError
{
public:
	using Vector6d = Eigen::Matrix<double, 6, 1>;

	PoseError(const Eigen::Isometry3d& base_T_target, const Vector6d& tolerances);

	/// Excess error at the given tip pose.
	void evaluate(const Eigen::Isometry3d& base_T_tip);
	/// Excess error and its Jacobian with respect to the joints, with the sign of
	/// the tip's motion (rows of components inside a non-zero tolerance are zero).
	void evaluate(const Eigen::Isometry3d& base_T_tip, const Eigen::Matrix<double, 6, Eigen::Dynamic>& tipJacobian);

	const Vector6d& excess() const { return m_excess; }
	double squaredNorm() const { return m_excess.squaredNorm(); }
	const Eigen::Matrix<double, 6, Eigen::Dynamic>& jacobian() const { return m_jacobian; }

private:
	Eigen::Isometry3d m_base_T_target;
	Vector6d m_tolerances;
	Vector6d m_excess = Vector6d::Zero();
	Eigen::Matrix<double, 6, Eigen::Dynamic> m_jacobian;
};

}  // namespace TRAC_IK
