// The simulated Panda's motion loop at 1000 Hz: how regular its cycles are while
// the stream also publishes every millisecond. One motion of 10 s; the counters
// give the distribution of the periods between consecutive generator steps, the
// mean rate over the whole motion (goal: within 0.5 % of 1000 Hz) and the heap
// allocations of the motion thread per warm cycle, counted at malloc level (goal: 0).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "Host/Config/Properties.h"
#include "Source/Common/IO.h"
#include "Source/Control/MotionGenerator.h"
#include "Source/Franka/FakeFrankaControlStreams.h"
#include "Tests/TestSupport/AllocationCounter.h"

namespace {

using namespace Kestrova;
using namespace Kestrova::Robotics;

struct NoParameters : MotionGeneratorParametersBase<NoParameters>
{};

/// Holds the start position for a given time and notes when each step came and
/// the motion thread's allocation count at each step.
class TimedHold : public MotionGenerator<Eigen::VectorXd>
{
public:
	TimedHold(double seconds, std::vector<std::chrono::steady_clock::time_point>& stepTimes,
		std::vector<unsigned long long>& allocationCounts)
		: MotionGenerator(std::make_unique<NoParameters>())
		, m_seconds(seconds)
		, m_stepTimes(stepTimes)
		, m_allocationCounts(allocationCounts)
	{}

	void step(const ControlIterationInfo& info, MotionGeneratorOutput<Eigen::VectorXd>& output) override
	{
		m_allocationCounts.push_back(Kestrova::Testing::threadAllocationCount());
		m_stepTimes.push_back(std::chrono::steady_clock::now());
		output.finished = info.timeSinceStart >= m_seconds;
		output.error = false;
		output.value = startState->jointState.position.measured;
	}

protected:
	bool initImpl() override { return true; }

private:
	double m_seconds;
	std::vector<std::chrono::steady_clock::time_point>& m_stepTimes;
	std::vector<unsigned long long>& m_allocationCounts;
};

/// The first cycles size what the loop keeps; the rest are warm.
constexpr size_t coldCycles = 100;

double percentile(const std::vector<double>& sorted, double fraction)
{
	return sorted[static_cast<size_t>(fraction * static_cast<double>(sorted.size() - 1))];
}

void BM_SimulatedPandaMotionLoopPeriods(benchmark::State& state)
{
	IO::registerDefaultPathHandlers();
	FakeFrankaControlStream stream;
	const Properties empty;
	stream.configure(&empty);
	stream.start();
	std::vector<double> periodsMs;
	double meanRateHz = 0.0;
	double allocationsPerWarmCycle = 0.0;
	for (auto _ : state)
	{
		std::vector<std::chrono::steady_clock::time_point> stepTimes;
		stepTimes.reserve(12000);
		std::vector<unsigned long long> allocationCounts;
		allocationCounts.reserve(12000);
		auto result = stream.startMotion(
			std::unique_ptr<MotionGenerator<Eigen::VectorXd>>(new TimedHold(10.0, stepTimes, allocationCounts)));
		if (!result || !result->get())
		{
			state.SkipWithError("the motion did not run");
			return;
		}
		for (size_t i = 1; i < stepTimes.size(); ++i)
			periodsMs.push_back(std::chrono::duration<double, std::milli>(stepTimes[i] - stepTimes[i - 1]).count());
		if (stepTimes.size() > 1)
		{
			const double spanSeconds = std::chrono::duration<double>(stepTimes.back() - stepTimes.front()).count();
			meanRateHz = static_cast<double>(stepTimes.size() - 1) / spanSeconds;
		}
		if (allocationCounts.size() > coldCycles + 1)
			allocationsPerWarmCycle = static_cast<double>(allocationCounts.back() - allocationCounts[coldCycles]) /
				static_cast<double>(allocationCounts.size() - 1 - coldCycles);
	}
	stream.close();
	std::sort(periodsMs.begin(), periodsMs.end());
	state.counters["cycles"] = static_cast<double>(periodsMs.size());
	state.counters["median_ms"] = percentile(periodsMs, 0.5);
	state.counters["p99_ms"] = percentile(periodsMs, 0.99);
	state.counters["max_ms"] = periodsMs.back();
	state.counters["min_ms"] = periodsMs.front();
	state.counters["mean_rate_hz"] = meanRateHz;
	state.counters["allocations_per_warm_cycle"] = allocationsPerWarmCycle;
}

BENCHMARK(BM_SimulatedPandaMotionLoopPeriods)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
