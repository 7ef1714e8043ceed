#include "Support/TRAC_IK/PoseError.h"

#include <cmath>

namespace TRAC_IK {

PoseError::PoseError(const Eigen::Isometry3d& base_T_target, const Vector6d& tolerances)
	: m_base_T_target(base_T_target)
	, m_tolerances(tolerances.cwiseAbs())
{}

void PoseError::evaluate(const Eigen::Isometry3d& base_T_tip)
{
	const Eigen::Matrix3d target_R_base = m_base_T_target.linear().transpose();
	Vector6d error;
	error.head<3>() = target_R_base * (m_base_T_target.translation() - base_T_tip.translation());
	const Eigen::AngleAxisd remainingRotation(m_base_T_target.linear() * base_T_tip.linear().transpose());
	error.tail<3>() = target_R_base * (remainingRotation.angle() * remainingRotation.axis());
	for (int i = 0; i < 6; ++i)
	{
		const double outside = std::abs(error[i]) - m_tolerances[i];
		m_excess[i] = outside > 0.0 ? std::copysign(outside, error[i]) : 0.0;
	}
}

void PoseError::evaluate(const Eigen::Isometry3d& base_T_tip, const Eigen::Matrix<double, 6, Eigen::Dynamic>& tipJacobian)
{
	evaluate(base_T_tip);
	const Eigen::Matrix3d target_R_base = m_base_T_target.linear().transpose();
	m_jacobian.resize(6, tipJacobian.cols());
	m_jacobian.topRows<3>().noalias() = target_R_base * tipJacobian.topRows<3>();
	m_jacobian.bottomRows<3>().noalias() = target_R_base * tipJacobian.bottomRows<3>();
	// Inside a tolerance band the cost is flat, so that component neither pulls
	// nor resists; a zero tolerance keeps its row, which holds the component in place.
	for (int i = 0; i < 6; ++i)
	{
		if (m_tolerances[i] > 0.0 && m_excess[i] == 0.0)
			m_jacobian.row(i).setZero();
	}
}

}  // namespace TRAC_IK
