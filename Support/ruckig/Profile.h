#pragma once

#include <array>
#include <cmath>
#include <cstddef>

namespace ruckig {

/// The motion of one axis as a sequence of constant-jerk segments. The state at
/// every segment boundary is kept, so that sampling costs one polynomial
/// evaluation. After the last segment the axis continues from the final state
/// with zero jerk (it holds when the final velocity and acceleration are zero).
class Profile
{
public:
	static constexpr std::size_t MaxSegments = 16;

	/// Starts an empty profile at the given state.
	void reset(double position, double velocity, double acceleration);
	/// Appends a segment of constant jerk; segments of zero length are skipped.
	void append(double duration, double jerk)
	{
		if (!(duration > 0.0) || m_count == MaxSegments)
			return;
		const std::size_t i = m_count;
		const double v = m_velocity[i];
		const double a = m_acceleration[i];
		const double t = duration;
		m_jerk[i] = jerk;
		m_startTime[i + 1] = m_startTime[i] + t;
		m_position[i + 1] = m_position[i] + t * (v + t * (a * 0.5 + t * jerk * (1.0 / 6.0)));
		m_velocity[i + 1] = v + t * (a + t * jerk * 0.5);
		const double change = t * jerk;
		// A ramp that ends at zero acceleration up to rounding ends there exactly: a
		// long cruise after it would otherwise drift.
		m_acceleration[i + 1] = std::abs(a + change) <= 1e-12 * (std::abs(a) + std::abs(change)) ? 0.0 : a + change;
		++m_count;
	}
	/// Replaces the integrated final state by the exact one it approximates, so
	/// that the motion ends precisely on the target.
	void setFinalState(double position, double velocity, double acceleration);

	/// The profile of position offset + factor * this profile: the motion of one
	/// axis along a straight line that this profile parametrises.
	Profile mapped(double offset, double factor) const;

	std::size_t segmentCount() const { return m_count; }
	double duration() const { return m_startTime[m_count]; }
	double finalPosition() const { return m_position[m_count]; }
	double finalVelocity() const { return m_velocity[m_count]; }
	double finalAcceleration() const { return m_acceleration[m_count]; }

	void sample(double time, double& position, double& velocity, double& acceleration) const;

	/// Largest absolute velocity and acceleration reached anywhere on the profile.
	void extremes(double& maxAbsVelocity, double& maxAbsAcceleration) const;

private:
	std::size_t m_count = 0;
	std::array<double, MaxSegments> m_jerk{};
	std::array<double, MaxSegments + 1> m_startTime{};
	std::array<double, MaxSegments + 1> m_position{};
	std::array<double, MaxSegments + 1> m_velocity{};
	std::array<double, MaxSegments + 1> m_acceleration{};
};

}  // namespace ruckig
