#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "Support/ruckig/Ruckig.h"

namespace {

constexpr double CycleTime = 0.001;
constexpr int ProblemCount = 100000;

/// Random state-to-state problems with every position, velocity and
/// acceleration within its limit.
template <std::size_t N>
class RandomProblems
{
public:
	explicit RandomProblems(unsigned seed)
		: m_random(seed)
	{}

	ruckig::InputParameter<N> next()
	{
		ruckig::InputParameter<N> input;
		input.synchronization = ruckig::Synchronization::Time;
		for (std::size_t i = 0; i < N; ++i)
		{
			const double vMax = uniform(0.2, 3.0);
			const double aMax = uniform(0.5, 10.0);
			input.max_velocity[i] = vMax;
			input.max_acceleration[i] = aMax;
			input.max_jerk[i] = uniform(5.0, 200.0);
			input.current_position[i] = uniform(-3.0, 3.0);
			input.current_velocity[i] = uniform(-vMax, vMax);
			input.current_acceleration[i] = uniform(-aMax, aMax);
			input.target_position[i] = uniform(-3.0, 3.0);
			input.target_velocity[i] = uniform(-vMax, vMax);
			input.target_acceleration[i] = uniform(-aMax, aMax);
		}
		return input;
	}

private:
	double uniform(double low, double high) { return std::uniform_real_distribution<double>(low, high)(m_random); }

	std::mt19937 m_random;
};

/// How often each problem is calculated anew; its cost is the least of these.
constexpr int Repetitions = 3;

/// Wall-clock time of one update, in microseconds.
double timedUpdate(ruckig::Ruckig<7>& generator, const ruckig::InputParameter<7>& input, ruckig::OutputParameter<7>& output,
	ruckig::Result& result)
{
	const auto start = std::chrono::steady_clock::now();
	result = generator.update(input, output);
	const auto stop = std::chrono::steady_clock::now();
	benchmark::DoNotOptimize(output.new_position);
	return std::chrono::duration<double, std::micro>(stop - start).count();
}

/// Time of the trajectory calculation over 100,000 random 7-axis problems (each
/// a new input, so every update calculates): mean, median, 99th percentile and
/// maximum per call. Each problem is calculated by several generators and counts
/// with its fastest calculation, so that a call the scheduler interrupted (on a
/// busy machine, most of the mean) does not stand for the calculation's cost.
void randomSevenAxisProblems(benchmark::State& state, ruckig::Synchronization synchronization)
{
	std::vector<double> times(ProblemCount);
	for (auto _ : state)
	{
		RandomProblems<7> problems(12345u);
		std::vector<ruckig::Ruckig<7>> generators(Repetitions, ruckig::Ruckig<7>(CycleTime));
		ruckig::OutputParameter<7> output;
		int errors = 0;
		for (int n = 0; n < ProblemCount; ++n)
		{
			ruckig::InputParameter<7> input = problems.next();
			input.synchronization = synchronization;
			double fastest = std::numeric_limits<double>::infinity();
			ruckig::Result result = ruckig::Working;
			for (ruckig::Ruckig<7>& generator : generators)
				fastest = std::min(fastest, timedUpdate(generator, input, output, result));
			times[std::size_t(n)] = fastest;
			errors += result < 0 ? 1 : 0;
		}
		double total = 0.0;
		for (double t : times)
			total += t;
		std::sort(times.begin(), times.end());
		state.counters["mean_us"] = total / ProblemCount;
		state.counters["median_us"] = times[times.size() / 2];
		state.counters["p99_us"] = times[std::size_t(0.99 * double(times.size()))];
		state.counters["max_us"] = times.back();
		state.counters["errors"] = errors;
	}
}

/// One cycle of following a trajectory already calculated (output passed back).
void followingCycle(benchmark::State& state)
{
	RandomProblems<7> problems(777u);
	ruckig::InputParameter<7> input = problems.next();
	ruckig::Ruckig<7> generator(CycleTime);
	ruckig::OutputParameter<7> output;
	for (auto _ : state)
	{
		if (generator.update(input, output) == ruckig::Finished)
			input = problems.next();
		else
			output.pass_to_input(input);
		benchmark::DoNotOptimize(output.new_position);
	}
}

/// Textbook time-optimal rest-to-rest duration of one axis.
double restToRestDuration(double distance, double vMax, double aMax, double jMax)
{
	const double d = std::abs(distance);
	const auto changeDuration = [&](double v) {
		return v * jMax >= aMax * aMax ? aMax / jMax + v / aMax : 2.0 * std::sqrt(v / jMax);
	};
	if (d >= vMax * changeDuration(vMax))
		return changeDuration(vMax) + d / vMax;
	const double peak = aMax / 2.0 * (-aMax / jMax + std::sqrt(aMax * aMax / (jMax * jMax) + 4.0 * d / aMax));
	if (peak * jMax >= aMax * aMax)
		return 2.0 * changeDuration(peak);
	return 4.0 * std::cbrt(d / (2.0 * jMax));
}

/// Planned duration against the closed-form optimum on 1-axis rest-to-rest
/// problems, both with the velocity limit reached and without.
void restToRestAgainstClosedForm(benchmark::State& state)
{
	for (auto _ : state)
	{
		std::mt19937 random(4242u);
		std::uniform_real_distribution<double> unit(0.0, 1.0);
		double worstRelative = 0.0;
		double meanRelative = 0.0;
		const int count = 20000;
		for (int n = 0; n < count; ++n)
		{
			ruckig::InputParameter<1> input;
			input.current_position = {6.0 * unit(random) - 3.0};
			input.target_position = {6.0 * unit(random) - 3.0};
			input.max_velocity = {0.1 + 3.0 * unit(random)};
			input.max_acceleration = {0.1 + 10.0 * unit(random)};
			input.max_jerk = {1.0 + 200.0 * unit(random)};
			ruckig::Ruckig<1> generator(CycleTime);
			ruckig::OutputParameter<1> output;
			generator.update(input, output);
			const double optimum = restToRestDuration(input.target_position[0] - input.current_position[0], input.max_velocity[0],
				input.max_acceleration[0], input.max_jerk[0]);
			const double relative = (output.trajectory.get_duration() - optimum) / optimum;
			worstRelative = std::max(worstRelative, std::abs(relative));
			meanRelative += std::abs(relative) / count;
		}
		state.counters["worst_relative_excess"] = worstRelative;
		state.counters["mean_relative_excess"] = meanRelative;
	}
}

}  // namespace

BENCHMARK_CAPTURE(randomSevenAxisProblems, Time, ruckig::Synchronization::Time)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(randomSevenAxisProblems, Phase, ruckig::Synchronization::Phase)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(randomSevenAxisProblems, None, ruckig::Synchronization::None)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(followingCycle);
BENCHMARK(restToRestAgainstClosedForm)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
