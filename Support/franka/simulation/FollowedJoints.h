#pragma once

#include <cstdint>

#include <Eigen/Core>

namespace franka {
namespace simulation {

/// The joint command a control loop's robot followed last and the cycles since:
/// a command after cycles the client missed (a loaded test machine) is also
/// judged against it, over the cycles between, so that a client whose
/// commands follow the clock is not taken for one that jumps. Used under the
/// simulated controller's lock only.
class FollowedJoints
{
public:
	using Vector7d = Eigen::Matrix<double, 7, 1>;

	struct Derivatives
	{
		Vector7d velocity;
		Vector7d acceleration;
		Vector7d jerk;
	};

	/// At rest here.
	void reset(const Vector7d& position)
	{
		m_position = position;
		m_velocity.setZero();
		m_acceleration.setZero();
		m_cyclesSince = 1;
		m_previousSpan = 1;
	}
	void follow(const Vector7d& position, const Vector7d& velocity, const Vector7d& acceleration)
	{
		m_position = position;
		m_velocity = velocity;
		m_acceleration = acceleration;
		m_previousSpan = m_cyclesSince;
		m_cyclesSince = 1;
	}
	void missCycle() { ++m_cyclesSince; }
	/// Cycles without a command since the one followed last.
	std::uint64_t cyclesMissed() const { return m_cyclesSince - 1; }

	/// The derivatives of a command that comes now, over the cycles since the
	/// last one followed (velocities in the middle of their spans, accelerations
	/// between them).
	Derivatives over(const Vector7d& target, double cycle) const
	{
		const double span = static_cast<double>(m_cyclesSince) * cycle;
		const double between = 0.5 * static_cast<double>(m_cyclesSince + m_previousSpan) * cycle;
		Derivatives derivatives;
		derivatives.velocity = (target - m_position) / span;
		derivatives.acceleration = (derivatives.velocity - m_velocity) / between;
		derivatives.jerk = (derivatives.acceleration - m_acceleration) / between;
		return derivatives;
	}

private:
	Vector7d m_position = Vector7d::Zero();
	Vector7d m_velocity = Vector7d::Zero();
	Vector7d m_acceleration = Vector7d::Zero();
	std::uint64_t m_cyclesSince = 1;
	std::uint64_t m_previousSpan = 1;
};

}  // namespace simulation
}  // namespace franka
