#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "Support/ruckig/InputParameter.h"
#include "Support/ruckig/OutputParameter.h"
#include "Support/ruckig/Result.h"
#include "Support/ruckig/Trajectory.h"
#include "Support/ruckig/TrajectoryCalculator.h"

namespace ruckig {

/// Online jerk-limited trajectory generation: every update advances the motion
/// by one cycle of `delta_time`. A new trajectory is calculated whenever the
/// input differs from the one in force, where the input in force follows the
/// trajectory (passing the output back to the input does not count as a change).
///
/// Threads: not synchronised; one thread (the control loop) calls `update`.
template <std::size_t DOFs>
class Ruckig
{
public:
	explicit Ruckig(double delta_time)
		: delta_time(delta_time)
	{}

	/// Whether an input can be planned: every value finite, every limit positive,
	/// and the target velocity and acceleration within their limits (for the
	/// enabled axes). Current states beyond the limits are allowed: the
	/// trajectory brings them back.
	static bool validate_input(const InputParameter<DOFs>& input)
	{
		for (std::size_t i = 0; i < DOFs; ++i)
		{
			if (!input.enabled[i])
				continue;
			const bool positionNeeded = input.control_interface == ControlInterface::Position;
			const bool finite = std::isfinite(input.current_position[i]) && std::isfinite(input.current_velocity[i]) &&
				std::isfinite(input.current_acceleration[i]) && (!positionNeeded || std::isfinite(input.target_position[i])) &&
				std::isfinite(input.target_velocity[i]) && std::isfinite(input.target_acceleration[i]);
			const bool limitsValid =
				isPositive(input.max_velocity[i]) && isPositive(input.max_acceleration[i]) && isPositive(input.max_jerk[i]);
			if (!finite || !limitsValid || std::abs(input.target_velocity[i]) > input.max_velocity[i] ||
				std::abs(input.target_acceleration[i]) > input.max_acceleration[i])
				return false;
		}
		return true;
	}

	Result update(const InputParameter<DOFs>& input, OutputParameter<DOFs>& output)
	{
		output.new_calculation = false;
		if (!m_inForce || input != m_input)
		{
			Result result = isPositive(delta_time) && validate_input(input) ? Working : ErrorInvalidInput;
			if (result == Working)
				result = m_calculator.calculate(input, output.trajectory);
			if (result != Working)
			{
				m_inForce = false;
				holdCurrentState(input, output);
				return result;
			}
			m_input = input;
			m_inForce = true;
			output.time = 0.0;
			output.new_calculation = true;
		}

		output.time += delta_time;
		const double duration = output.trajectory.get_duration();
		// A cycle that lands on the end up to rounding finishes there exactly.
		const bool finished = output.time + 1e-12 >= duration;
		output.trajectory.at_time(finished ? std::max(output.time, duration) : output.time, output.new_position,
			output.new_velocity, output.new_acceleration);
		m_input.current_position = output.new_position;
		m_input.current_velocity = output.new_velocity;
		m_input.current_acceleration = output.new_acceleration;
		return finished ? Finished : Working;
	}

	double delta_time;

private:
	static bool isPositive(double value) { return std::isfinite(value) && value > 0.0; }

	/// On an error the output commands the current state, or keeps its last
	/// values when that state is not finite, so that it never carries NaN.
	static void holdCurrentState(const InputParameter<DOFs>& input, OutputParameter<DOFs>& output)
	{
		for (std::size_t i = 0; i < DOFs; ++i)
		{
			if (!std::isfinite(input.current_position[i]) || !std::isfinite(input.current_velocity[i]) ||
				!std::isfinite(input.current_acceleration[i]))
				return;
		}
		output.new_position = input.current_position;
		output.new_velocity = input.current_velocity;
		output.new_acceleration = input.current_acceleration;
	}

	TrajectoryCalculator<DOFs> m_calculator;
	InputParameter<DOFs> m_input;
	bool m_inForce = false;
};

}  // namespace ruckig
