// The Franka runner's 1 kHz control callback against the simulated Panda: one
// ten-second Cartesian motion, timing every call of the callback and counting
// the calls that allocate. Reported as counters (microseconds).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <new>
#include <vector>

#include <benchmark/benchmark.h>

#include "Source/Common/IO.h"
#include "Source/Control/MotionGenerator.h"
#include "Source/Franka/FrankaLocation.h"
#include "Source/Franka/FrankaRobotModels.h"
#include "Source/Franka/FrankaRunner.h"
#include "Source/Runtime/RobotInstance.h"
#include "Support/franka/simulation/SimulatedPanda.h"
#include "Support/franka/simulation/SimulatedPandaRegistry.h"

namespace {

// Thread-local, so only allocations made on the thread that runs the control callback are counted,
// and only between beforeCallback and afterCallback.
thread_local bool insideCallback = false;
thread_local std::uint64_t allocationsInThisCallback = 0;

// Every replaced operator new and new[] below comes here. A size of 0 is raised to 1 byte because
// malloc(0) may return null, which would otherwise throw bad_alloc for a valid request.
void* allocate(std::size_t size)
{
	if (insideCallback)
		++allocationsInThisCallback;
	if (void* memory = std::malloc(size == 0 ? 1 : size))
		return memory;
	throw std::bad_alloc();
}

/// Durations of the callbacks, in a buffer made before the motion.
class TimingObserver : public franka::simulation::ControlCallbackObserver
{
public:
	// The buffer is reserved before the motion, so recording a duration never grows the vector
	// while the robot runs.
	explicit TimingObserver(std::size_t capacity) { m_durations.reserve(capacity); }

	// The counter is reset before the flag is set, and the clock is read last, so this bookkeeping
	// is neither counted nor timed.
	void beforeCallback() override
	{
		allocationsInThisCallback = 0;
		insideCallback = true;
		m_start = std::chrono::steady_clock::now();
	}
	void afterCallback() override
	{
		// The clock is read first, so the flag change and the recording after it stay out of the
		// measured duration.
		const auto end = std::chrono::steady_clock::now();
		insideCallback = false;
		// Once capacity is reached, further durations are dropped rather than reallocating. With
		// 10000 cycles the capacity is 10100.
		if (m_durations.size() < m_durations.capacity())
			m_durations.push_back(std::chrono::duration<double, std::micro>(end - m_start).count());
		// A callback counts once, however many allocations it made.
		if (allocationsInThisCallback > 0)
			++m_allocatingCallbacks;
	}

	std::vector<double>& durations() { return m_durations; }
	std::uint64_t allocatingCallbacks() const { return m_allocatingCallbacks; }

private:
	std::chrono::steady_clock::time_point m_start;
	std::vector<double> m_durations;
	std::uint64_t m_allocatingCallbacks = 0;
};

using namespace Kestrova::Robotics;

/// Holds the effector where the motion started for a number of cycles.
class HoldPose : public MotionGenerator<Eigen::Isometry3d>
{
public:
	struct Parameters : MotionGeneratorParametersBase<Parameters>
	{};
	explicit HoldPose(int cycles)
		: MotionGenerator(std::make_unique<Parameters>())
		, m_cycles(cycles)
	{}

	void step(const ControlIterationInfo& info, MotionGeneratorOutput<Eigen::Isometry3d>& output) override
	{
		// The first flag turns true once iteration + 1 reaches m_cycles. With 10000 cycles that is
		// iteration 9999. Every step commands the same stored pose.
		output = {info.iteration + 1 >= m_cycles, false, m_pose};
	}

protected:
	bool initImpl() override
	{
		// The effector pose is captured once from the start state, so the arm is told to stay
		// exactly where it began.
		m_pose = *startState->world_T_refFrame(Kestrova::Robotics::ReferenceFrame::Effector);
		return true;
	}

private:
	int m_cycles;
	Eigen::Isometry3d m_pose = Eigen::Isometry3d::Identity();
};

void BM_FrankaControlCallback(benchmark::State& state)
{
	IO::registerDefaultPathHandlers();
	const int cycles = static_cast<int>(state.range(0));
	franka::simulation::ScopedSimulatedPanda panda("bench://franka-control-callback");
	// As the arm: a late command is a missed one, which the benchmark counts.
	panda->setPatience(std::chrono::nanoseconds(0));
	auto instance = std::make_shared<RobotInstance>(frankaPandaArmRobotModel());
	FrankaRunner runner(FrankaLocation(panda.address()), instance, RateLimits{100.0, 1.0, 100.0, 1.0});
	runner.activeConfiguration = runner.configurations.front();
	// A failed connection skips the benchmark before any motion, leaving no counters.
	if (!runner.connect())
	{
		state.SkipWithError("could not connect to the simulated Panda");
		return;
	}
	// 100 slots beyond the motion's cycles leave room for callbacks that run past them.
	TimingObserver observer(static_cast<std::size_t>(cycles) + 100);
	double robotSeconds = 0.0;
	for (auto _ : state)
	{
		// Polls every millisecond until the runner accepts a new motion.
		while (!runner.canStartNewMotion())
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		// The observer is installed only around this one motion, so callbacks outside it are
		// neither timed nor counted.
		franka::simulation::SimulatedPanda::setControlCallbackObserver(&observer);
		const std::uint64_t firstCycle = panda->cycles();
		MotionResult result = runner.startMotion(std::make_unique<HoldPose>(cycles));
		// An empty result counts as not finished. Otherwise get() blocks until the motion ends.
		const bool finished = result && result->get();
		// The simulated arm cycles at 1 kHz, so 10000 elapsed cycles give 10 seconds of robot
		// time.
		robotSeconds += static_cast<double>(panda->cycles() - firstCycle) / 1000.0;
		franka::simulation::SimulatedPanda::setControlCallbackObserver(nullptr);
		if (!finished)
			state.SkipWithError("the motion did not finish");
	}
	std::vector<double>& durations = observer.durations();
	if (durations.empty())
		return;
	std::sort(durations.begin(), durations.end());
	// The index is fraction × (n − 1), truncated. With 10000 durations, 0.99 gives 9899.01, so
	// index 9899, and 0.5 gives 4999.5, so index 4999.
	const auto at = [&](double fraction) { return durations[static_cast<std::size_t>(fraction * (durations.size() - 1))]; };
	state.counters["callbacks"] = static_cast<double>(durations.size());
	state.counters["median_us"] = at(0.5);
	state.counters["p99_us"] = at(0.99);
	state.counters["max_us"] = durations.back();
	state.counters["allocating_callbacks"] = static_cast<double>(observer.allocatingCallbacks());
	state.counters["missed_commands"] = static_cast<double>(panda->missedCommands());
	// States the control loop saw per second of robot time (1000 when no cycle was missed).
	state.counters["states_per_second"] = robotSeconds > 0.0 ? static_cast<double>(durations.size()) / robotSeconds : 0.0;
}

}  // namespace

// Replacing the global operator new routes every allocation in the process through allocate, which
// is what lets callback allocations be counted.
void* operator new(std::size_t size)
{
	return allocate(size);
}
void* operator new[](std::size_t size)
{
	return allocate(size);
}
// Memory comes from malloc, so every delete form, sized or not, must release it with free.
void operator delete(void* memory) noexcept
{
	std::free(memory);
}
void operator delete[](void* memory) noexcept
{
	std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
	std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
	std::free(memory);
}

// Ten seconds at 1 kHz.
BENCHMARK(BM_FrankaControlCallback)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
