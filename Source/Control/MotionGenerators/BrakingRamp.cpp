#include "Source/Control/MotionGenerators/BrakingRamp.h"

#include <algorithm>

namespace Kestrova {
namespace Robotics {

BrakingRamp::BrakingRamp(
	const Eigen::VectorXd& positions, const Eigen::VectorXd& velocities, const Eigen::VectorXd& accelerationLimits)
	: m_start(positions)
	, m_velocity(velocities)
{
	// The coordinate that needs longest at its own limit sets the time for all,
	// so that they keep moving in proportion and come to rest together.
	for (Eigen::Index i = 0; i < velocities.size(); ++i)
		m_duration = std::max(m_duration, std::abs(velocities(i)) / accelerationLimits(i));
}

double BrakingRamp::duration() const
{
	return m_duration;
}

Eigen::VectorXd BrakingRamp::position(double t) const
{
	Eigen::VectorXd positions;
	position(t, positions);
	return positions;
}

void BrakingRamp::position(double t, Eigen::VectorXd& positions) const
{
	if (m_duration <= 0.0)
	{
		positions = m_start;
		return;
	}
	const double tau = std::clamp(t, 0.0, m_duration);
	positions = m_start + m_velocity * (tau - tau * tau / (2.0 * m_duration));
}

Eigen::VectorXd BrakingRamp::velocity(double t) const
{
	if (m_duration <= 0.0 || t >= m_duration)
		return Eigen::VectorXd::Zero(m_velocity.size());
	return m_velocity * (1.0 - std::max(t, 0.0) / m_duration);
}

}  // namespace Robotics
}  // namespace Kestrova
