/*
 * Keeps the joint-limit box and checks it, clamps configurations into it and draws random restarts
 * from it.
 */
#include "Support/TRAC_IK/JointLimits.h"

#include <cmath>
#include <utility>

namespace TRAC_IK {

JointLimits::JointLimits(Eigen::VectorXd lower, Eigen::VectorXd upper)
	: m_lower(std::move(lower))
	, m_upper(std::move(upper))
{}

bool JointLimits::isValid() const
{
	if (m_lower.size() != m_upper.size())
		return false;
	for (Eigen::Index i = 0; i < m_lower.size(); ++i)
	{
		// NaN is tested explicitly, since comparisons with NaN are false; infinite sides pass.
		if (std::isnan(m_lower[i]) || std::isnan(m_upper[i]) || m_lower[i] > m_upper[i])
			return false;
	}
	return true;
}

void JointLimits::clamp(Eigen::VectorXd& q) const
{
	q = q.cwiseMax(m_lower).cwiseMin(m_upper);
}

void JointLimits::sample(std::mt19937_64& generator, Eigen::VectorXd& q) const
{
	constexpr double turn = 2.0 * M_PI;
	// q takes the box's size whatever size it had.
	q.resize(m_lower.size());
	for (Eigen::Index i = 0; i < m_lower.size(); ++i)
	{
		double low = m_lower[i];
		double high = m_upper[i];
		if (!std::isfinite(low) && !std::isfinite(high))
		{
			low = -M_PI;
			high = M_PI;
		}
		else if (!std::isfinite(low))
			low = high - turn;
		else if (!std::isfinite(high))
			high = low + turn;
		q[i] = std::uniform_real_distribution<double>(low, high)(generator);
	}
}

}  // namespace TRAC_IK
