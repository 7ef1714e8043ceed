#pragma once

#include <array>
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
	void append(double duration, double jerk);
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
