#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <sstream>
#include <string>

#include "Support/ruckig/Ruckig.h"

namespace RuckigTesting {

constexpr double CycleTime = 0.001;

/// Time-optimal rest-to-rest duration of one axis (textbook double-S profile).
inline double restToRestDuration(double distance, double vMax, double aMax, double jMax)
{
	const double d = std::abs(distance);
	if (d == 0.0)
		return 0.0;
	// Duration and distance of speeding up to v and down again, no cruise.
	const auto changeDuration = [&](double v) {
		return v * jMax >= aMax * aMax ? aMax / jMax + v / aMax : 2.0 * std::sqrt(v / jMax);
	};
	const double atLimit = vMax * changeDuration(vMax);
	if (d >= atLimit)
		return changeDuration(vMax) + d / vMax;
	const double peakIfAccelerationReached =
		aMax / 2.0 * (-aMax / jMax + std::sqrt(aMax * aMax / (jMax * jMax) + 4.0 * d / aMax));
	if (peakIfAccelerationReached * jMax >= aMax * aMax)
		return 2.0 * changeDuration(peakIfAccelerationReached);
	return 4.0 * std::cbrt(d / (2.0 * jMax));
}

struct RunSummary
{
	ruckig::Result result = ruckig::Working;
	std::size_t cycles = 0;
	double duration = 0.0;
};

/// Drives a generator until it finishes, passing the output back as input, and
/// checks the limits and the jerk between consecutive cycles as it goes.
/// `velocityBound` lets a start beyond the velocity limit overshoot by that much.
template <std::size_t N>
RunSummary runToTarget(
	ruckig::InputParameter<N> input, const std::array<double, N>& velocityBound, std::size_t maxCycles = 200000)
{
	ruckig::Ruckig<N> generator(CycleTime);
	ruckig::OutputParameter<N> output;
	RunSummary summary;
	std::array<double, N> previousAcceleration = input.current_acceleration;
	for (; summary.cycles < maxCycles; ++summary.cycles)
	{
		summary.result = generator.update(input, output);
		if (summary.cycles == 0)
			summary.duration = output.trajectory.get_duration();
		if (summary.result < 0)
			return summary;
		for (std::size_t i = 0; i < N; ++i)
		{
			const double tolerance = 1e-9;
			const double allowedAcceleration = std::max(input.max_acceleration[i], std::abs(previousAcceleration[i]));
			EXPECT_LE(std::abs(output.new_velocity[i]), velocityBound[i] * (1.0 + tolerance) + tolerance) << "axis " << i;
			EXPECT_LE(std::abs(output.new_acceleration[i]), allowedAcceleration * (1.0 + tolerance) + tolerance) << "axis " << i;
			EXPECT_LE(std::abs(output.new_acceleration[i] - previousAcceleration[i]),
				input.max_jerk[i] * CycleTime * (1.0 + tolerance) + tolerance)
				<< "axis " << i;
			previousAcceleration[i] = output.new_acceleration[i];
		}
		output.pass_to_input(input);
		if (summary.result == ruckig::Finished)
			break;
	}
	return summary;
}

}  // namespace RuckigTesting
