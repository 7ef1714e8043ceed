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

/// Turns a validated input into a trajectory: a profile per axis and, when
/// synchronised, the first duration every axis can take. Phase then puts the axes
/// on one straight line in joint space when the problem lies on one and the line
/// reaches the target in that same duration; otherwise it keeps Time's profiles,
/// so that it is never slower. Keeps its per-axis planners between calls so that a
/// calculation allocates nothing.
template <std::size_t DOFs>
class TrajectoryCalculator
{
public:
	Result calculate(const InputParameter<DOFs>& input, Trajectory<DOFs>& trajectory)
	{
		for (std::size_t i = 0; i < DOFs; ++i)
		{
			if (!input.enabled[i])
				trajectory.profile_to_plan(i, false).reset(
					input.current_position[i], input.current_velocity[i], input.current_acceleration[i]);
		}
		const Result result = input.control_interface == ControlInterface::Velocity ? calculateVelocity(input, trajectory)
																					: calculatePosition(input, trajectory);
		trajectory.update_duration();
		if (result == Working && !std::isfinite(trajectory.get_duration()))
			return ErrorExecutionTimeCalculation;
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
			Profile& profile = trajectory.profile_to_plan(i, true);
			profile.reset(input.current_position[i], input.current_velocity[i], input.current_acceleration[i]);
			transition.appendTo(profile);
			profile.setFinalState(profile.finalPosition(), input.target_velocity[i], input.target_acceleration[i]);
		}
		return Working;
	}

	Result calculatePosition(const InputParameter<DOFs>& input, Trajectory<DOFs>& trajectory)
	{
		const bool synchronize = input.synchronization != Synchronization::None;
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
			if (input.synchronization == Synchronization::Phase && calculateLine(input, duration, trajectory))
				return Working;
		}

		for (std::size_t i = 0; i < DOFs; ++i)
		{
			if (!input.enabled[i])
				continue;
			const double axisDuration = synchronize ? duration : m_planners[i].minimumDuration();
			if (!m_planners[i].plan(axisDuration, trajectory.profile_to_plan(i, true)))
				return synchronize ? ErrorSynchronizationCalculation : ErrorExecutionTimeCalculation;
		}
		return Working;
	}

	/// Plans one motion lasting `duration` along the line through the start
	/// position, when every state vector of the problem is parallel to it and the
	/// line can take that duration. False otherwise.
	bool calculateLine(const InputParameter<DOFs>& input, double duration, Trajectory<DOFs>& trajectory)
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
		if (!m_linePlanner.prepare(start, target, lineLimits))
			return false;
		// The line is never faster than its slowest axis, and as fast only when it can
		// take that axis's duration (up to rounding).
		const double lineDuration = m_linePlanner.nextFeasibleDuration(duration);
		Profile line;
		if (lineDuration > duration * (1.0 + 1e-12) + 1e-15 || !m_linePlanner.plan(lineDuration, line))
			return false;

		for (std::size_t i = 0; i < DOFs; ++i)
		{
			if (!input.enabled[i])
				continue;
			Profile& profile = trajectory.profile_to_plan(i, true);
			profile = line.mapped(input.current_position[i], (*direction)[i]);
			profile.setFinalState(input.target_position[i], input.target_velocity[i], input.target_acceleration[i]);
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
