#pragma once

#include <array>
#include <cstddef>

#include "Support/ruckig/InputParameter.h"
#include "Support/ruckig/Trajectory.h"

namespace ruckig {

/// The result of one update: the state one cycle further along the trajectory.
template <std::size_t DOFs>
struct OutputParameter
{
	using Vector = std::array<double, DOFs>;

	Vector new_position{};
	Vector new_velocity{};
	Vector new_acceleration{};

	/// The trajectory in force and the time since its calculation.
	Trajectory<DOFs> trajectory;
	double time = 0.0;
	/// True when this update calculated a new trajectory.
	bool new_calculation = false;

	/// Makes the new state the input's current state, for the next update.
	void pass_to_input(InputParameter<DOFs>& input) const
	{
		input.current_position = new_position;
		input.current_velocity = new_velocity;
		input.current_acceleration = new_acceleration;
	}
};

}  // namespace ruckig
