#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>

#include "Support/ruckig/AxisPlanner.h"
#include "Support/ruckig/InputParameter.h"
#include "Support/ruckig/Profile.h"
#include "Support/ruckig/Result.h"
#include "Support/ruckig/Trajectory.h"
#include "Support/ruckig/VelocityTransition.h"

namespace ruckig {

/// Turns a validated input into a trajectory: a profile per axis, then a common
/// duration (Time, or Phase off the straight line), or one straight-line profile
/// shared by all axes (Phase on it). Keeps its per-axis planners between calls so
/// that a calculation allocates nothing.
template <std::size_t DOFs>
class TrajectoryCalculator
{
public:
	Result calculate(const InputParameter<DOFs>& input, Trajectory<DOFs>& trajectory)
	{
		for (std::size_t i = 0; i < DOFs; ++i)
		{
			if (!input.enabled[i])
			{
				Profile coasting;
				coasting.reset(input.current_position[i], input.current_velocity[i], input.current_acceleration[i]);
				trajectory.set_profile(i, coasting, false);
			}
		}
		Result result = Working;
		if (input.control_interface == ControlInterface::Velocity)
			result = calculateVelocity(input, trajectory);
		else if (input.synchronization == Synchronization::Phase && calculateLine(input, trajectory))
			result = Working;
		else
			result = calculatePosition(input, trajectory, input.synchronization != Synchronization::None);
		trajectory.update_duration();
		if (result == Working && !std::isfinite(trajectory.get_duration()))
			result = ErrorExecutionTimeCalculation;
		return result;
	}

private:
	static AxisState currentState(const InputParameter<DOFs>& input, std::size_t i)
	{
		return {input.current_position[i], input.current_velocity[i], input.current_acceleration[i]};
	}
	static AxisState targetState(const InputParameter<DOFs>& input, std::size_t i)
	{
		return {input.target_position[i], input.target_velocity[i], input.target_acceleration[i]};
	}
	static AxisLimits limits(const InputParameter<DOFs>& input, std::size_t i)
	{
		return {input.max_velocity[i], input.max_acceleration[i], input.max_jerk[i]};
	}

	Result calculateVelocity(const InputParameter<DOFs>& input, Trajectory<DOFs>& trajectory)
	{
		for (std::size_t i = 0; i < DOFs; ++i)
		{
			if (!input.enabled[i])
				continue;
			const VelocityTransition transition =
				VelocityTransition::fastest(input.current_velocity[i], input.current_acceleration[i], input.target_velocity[i],
					input.target_acceleration[i], input.max_acceleration[i], input.max_jerk[i]);
			Profile profile;
			profile.reset(input.current_position[i], input.current_velocity[i], input.current_acceleration[i]);
			transition.appendTo(profile);
			profile.setFinalState(profile.finalPosition(), input.target_velocity[i], input.target_acceleration[i]);
			trajectory.set_profile(i, profile, true);
		}
		return Working;
	}

	Result calculatePosition(const InputParameter<DOFs>& input, Trajectory<DOFs>& trajectory, bool synchronize)
	{
		double duration = 0.0;
		for (std::size_t i = 0; i < DOFs; ++i)
		{
			if (!input.enabled[i])
				continue;
			if (!m_planners[i].prepare(currentState(input, i), targetState(input, i), limits(input, i)))
				return ErrorExecutionTimeCalculation;
			duration = std::max(duration, m_planners[i].minimumDuration());
		}

		if (synchronize)
		{
			// Raise the duration past every axis's blocked intervals; each raise
			// lands on the start of some axis's range, so this ends.
			bool raised = true;
			for (std::size_t round = 0; raised && round < 64; ++round)
			{
				raised = false;
				for (std::size_t i = 0; i < DOFs; ++i)
				{
					if (!input.enabled[i])
						continue;
					const double next = m_planners[i].nextFeasibleDuration(duration);
					if (next > duration)
					{
						duration = next;
						raised = true;
					}
				}
			}
			if (raised || !std::isfinite(duration))
				return ErrorSynchronizationCalculation;
		}

		for (std::size_t i = 0; i < DOFs; ++i)
		{
			if (!input.enabled[i])
				continue;
			Profile profile;
			const double axisDuration = synchronize ? duration : m_planners[i].minimumDuration();
			if (!m_planners[i].plan(axisDuration, profile))
				return synchronize ? ErrorSynchronizationCalculation : ErrorExecutionTimeCalculation;
			trajectory.set_profile(i, profile, true);
		}
		return Working;
	}

	/// Plans one motion along the line through the start position when every
	/// state vector of the problem is parallel to it. False when they are not.
	bool calculateLine(const InputParameter<DOFs>& input, Trajectory<DOFs>& trajectory)
	{
		using Vector = std::array<double, DOFs>;
		Vector distance{};
		for (std::size_t i = 0; i < DOFs; ++i)
			distance[i] = input.enabled[i] ? input.target_position[i] - input.current_position[i] : 0.0;
		const std::array<const Vector*, 5> vectors = {
			&distance, &input.current_velocity, &input.current_acceleration, &input.target_velocity, &input.target_acceleration};

		const Vector* direction = nullptr;
		for (const Vector* vector : vectors)
		{
			if (norm(*vector, input) > 0.0)
			{
				direction = vector;
				break;
			}
		}
		if (!direction)
			return false;

		std::array<double, 5> along{};
		for (std::size_t k = 0; k < vectors.size(); ++k)
		{
			if (!projectOnto(*vectors[k], *direction, input, along[k]))
				return false;
		}

		AxisLimits lineLimits{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
			std::numeric_limits<double>::infinity()};
		for (std::size_t i = 0; i < DOFs; ++i)
		{
			const double u = std::abs((*direction)[i]);
			if (!input.enabled[i] || u == 0.0)
				continue;
			lineLimits.velocity = std::min(lineLimits.velocity, input.max_velocity[i] / u);
			lineLimits.acceleration = std::min(lineLimits.acceleration, input.max_acceleration[i] / u);
			lineLimits.jerk = std::min(lineLimits.jerk, input.max_jerk[i] / u);
		}
		// Rounding in the projection must not push a target onto the wrong side of a limit.
		const AxisState start{0.0, along[1], along[2]};
		const AxisState target{along[0], std::clamp(along[3], -lineLimits.velocity, lineLimits.velocity),
			std::clamp(along[4], -lineLimits.acceleration, lineLimits.acceleration)};
		Profile line;
		if (!m_linePlanner.prepare(start, target, lineLimits) || !m_linePlanner.plan(m_linePlanner.minimumDuration(), line))
			return false;

		for (std::size_t i = 0; i < DOFs; ++i)
		{
			if (!input.enabled[i])
				continue;
			Profile profile = line.mapped(input.current_position[i], (*direction)[i]);
			profile.setFinalState(input.target_position[i], input.target_velocity[i], input.target_acceleration[i]);
			trajectory.set_profile(i, profile, true);
		}
		return true;
	}

	static double norm(const std::array<double, DOFs>& vector, const InputParameter<DOFs>& input)
	{
		double result = 0.0;
		for (std::size_t i = 0; i < DOFs; ++i)
		{
			if (input.enabled[i])
				result = std::max(result, std::abs(vector[i]));
		}
		return result;
	}

	/// The factor f with vector = f * direction, when there is one.
	static bool projectOnto(const std::array<double, DOFs>& vector, const std::array<double, DOFs>& direction,
		const InputParameter<DOFs>& input, double& factor)
	{
		double dot = 0.0;
		double squared = 0.0;
		for (std::size_t i = 0; i < DOFs; ++i)
		{
			if (!input.enabled[i])
				continue;
			dot += vector[i] * direction[i];
			squared += direction[i] * direction[i];
		}
		factor = dot / squared;
		const double tolerance = 1e-10 * norm(vector, input) + 1e-15;
		for (std::size_t i = 0; i < DOFs; ++i)
		{
			if (input.enabled[i] && std::abs(vector[i] - factor * direction[i]) > tolerance)
				return false;
		}
		return true;
	}

	std::array<AxisPlanner, DOFs> m_planners{};
	AxisPlanner m_linePlanner;
};

}  // namespace ruckig
