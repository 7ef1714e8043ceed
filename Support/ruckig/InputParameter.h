#pragma once

#include <array>
#include <cstddef>

namespace ruckig {

/// Position: reach the target position, velocity and acceleration.
/// Velocity: reach the target velocity and acceleration; the target position is ignored.
enum class ControlInterface
{
	Position,
	Velocity
};

/// Time: every axis takes the same duration, the shortest they all can take.
/// Phase: as Time, and on one straight line in joint space when the start and
/// target states lie on one and the line reaches the target in that duration;
/// otherwise exactly as Time.
/// None: every axis moves as fast as it can and finishes on its own.
/// With the velocity interface every axis moves as fast as it can (as None).
enum class Synchronization
{
	Phase,
	Time,
	None
};

/// The problem of one update: the current state, the target state and the
/// limits of each axis. Limits are symmetric (|v| <= max_velocity, ...).
/// Disabled axes are left out of the calculation and continue from their
/// current state with constant acceleration.
template <std::size_t DOFs>
struct InputParameter
{
	using Vector = std::array<double, DOFs>;

	ControlInterface control_interface = ControlInterface::Position;
	Synchronization synchronization = Synchronization::Time;

	Vector current_position{};
	Vector current_velocity{};
	Vector current_acceleration{};

	Vector target_position{};
	Vector target_velocity{};
	Vector target_acceleration{};

	Vector max_velocity{};
	Vector max_acceleration{};
	Vector max_jerk{};

	std::array<bool, DOFs> enabled = filled(true);

	bool operator==(const InputParameter& other) const
	{
		return control_interface == other.control_interface && synchronization == other.synchronization &&
			current_position == other.current_position && current_velocity == other.current_velocity &&
			current_acceleration == other.current_acceleration && target_position == other.target_position &&
			target_velocity == other.target_velocity && target_acceleration == other.target_acceleration &&
			max_velocity == other.max_velocity && max_acceleration == other.max_acceleration && max_jerk == other.max_jerk &&
			enabled == other.enabled;
	}
	bool operator!=(const InputParameter& other) const { return !(*this == other); }

private:
	static std::array<bool, DOFs> filled(bool value)
	{
		std::array<bool, DOFs> result;
		result.fill(value);
		return result;
	}
};

}  // namespace ruckig
