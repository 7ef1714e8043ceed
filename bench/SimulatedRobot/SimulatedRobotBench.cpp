// The simulated Panda's motion loop at 1000 Hz: how regular its cycles are while
// the stream also publishes every millisecond. One motion of 10 s; the counters
// give the distribution of the periods between consecutive generator steps and
// the mean rate over the whole motion (goal: within 0.5 % of 1000 Hz).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "Host/Config/Properties.h"
#include "Source/Common/IO.h"
#include "Source/Control/MotionGenerator.h"
#include "Source/Franka/FakeFrankaControlStreams.h"

namespace {

using namespace Kestrova;
using namespace Kestrova::Robotics;

struct NoParameters : MotionGeneratorParametersBase<NoParameters>
{};

/// Holds the start position for a given time and notes when each step came.
class TimedHold : public MotionGenerator<Eigen::VectorXd>
{
public:
	TimedHold(double seconds, std::vector<std::chrono::steady_clock::time_point>& stepTimes)
		: MotionGenerator(std::make_unique<NoParameters>())
		, m_seconds(seconds)
		, m_stepTimes(stepTimes)
	{}

	MotionGeneratorOutput<Eigen::VectorXd> operator()(const ControlIterationInfo& info) override
	{
		m_stepTimes.push_back(std::chrono::steady_clock::now());
		return {info.timeSinceStart >= m_seconds, false, startState->jointState.position.measured};
	}

protected:
	bool initImpl() override { return true; }

private:
	double m_seconds;
	std::vector<std::chrono::steady_clock::time_point>& m_stepTimes;
};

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
	for (auto _ : state)
	{
		std::vector<std::chrono::steady_clock::time_point> stepTimes;
		stepTimes.reserve(12000);
		auto result = stream.startMotion(std::unique_ptr<MotionGenerator<Eigen::VectorXd>>(new TimedHold(10.0, stepTimes)));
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
	}
	stream.close();
	std::sort(periodsMs.begin(), periodsMs.end());
	state.counters["cycles"] = static_cast<double>(periodsMs.size());
	state.counters["median_ms"] = percentile(periodsMs, 0.5);
	state.counters["p99_ms"] = percentile(periodsMs, 0.99);
	state.counters["max_ms"] = periodsMs.back();
	state.counters["min_ms"] = periodsMs.front();
	state.counters["mean_rate_hz"] = meanRateHz;
}

BENCHMARK(BM_SimulatedPandaMotionLoopPeriods)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
