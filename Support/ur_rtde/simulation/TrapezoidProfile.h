#pragma once

namespace ur_rtde {
namespace simulation {

/// The speed profile of a controller move along a path of the given length:
/// accelerate at a to speed v, cruise, decelerate at a; a triangle when the path
/// is too short to reach v. With a duration given, the same shape is stretched to
/// it. Plain value type.
class TrapezoidProfile
{
public:
	TrapezoidProfile() = default;
	/// distance ≥ 0, speed and acceleration > 0; duration > 0 overrides both.
	TrapezoidProfile(double distance, double speed, double acceleration, double duration = 0.0);

	double duration() const { return m_duration; }
	double distance() const { return m_distance; }
	/// Path position and speed at time t (clamped to [0, duration]).
	double position(double t) const;
	double velocity(double t) const;

private:
	double m_distance = 0.0;
	double m_peakSpeed = 0.0;
	double m_acceleration = 1.0;
	double m_rampTime = 0.0;
	double m_duration = 0.0;
};

}  // namespace simulation
}  // namespace ur_rtde
