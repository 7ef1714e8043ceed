// The UR state path: how long after a data package is read from the RTDE socket
// its robot state is published, when the publisher converts the newest package
// as soon as it is there (the state stream samples the newest one every 20 ms,
// which adds its own sampling delay on top). Against the loopback controller
// simulator at 500 Hz; counters give median and 99th percentile. A second
// benchmark times decoding one data package of the default recipe.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "Source/Common/IO.h"
#include "Source/UniversalRobots/FakeURControlStream.h"
#include "Source/UniversalRobots/URPoseConversions.h"
#include "Support/ur_rtde/ByteWriter.h"
#include "Support/ur_rtde/OutputRecipe.h"
#include "Support/ur_rtde/RTDEReceiveInterface.h"
#include "Support/ur_rtde/simulation/ControllerSimulator.h"

namespace {

using namespace Kestrova;
using namespace Kestrova::Robotics;

double percentile(const std::vector<double>& sorted, double fraction)
{
	return sorted[static_cast<size_t>(fraction * static_cast<double>(sorted.size() - 1))];
}

void BM_URPackageToPublishedState(benchmark::State& state)
{
	IO::registerDefaultPathHandlers();
	ur_rtde::simulation::ControllerSimulator simulator{ur_rtde::simulation::ControllerSimulator::Options{}};
	ur_rtde::RTDEReceiveInterface::Options options;
	options.ports = simulator.ports();
	ur_rtde::RTDEReceiveInterface receive("127.0.0.1", {}, false, false, options);
	// The publishing end: a robot stream with the UR5e instance and one listener.
	FakeURControlStream stream("bench");
	stream.initRobotInstance();
	const std::shared_ptr<const RobotInstance> instance = stream.robotInstance();
	size_t published = 0;
	auto connection = stream.signalOutput.connect([&](std::shared_ptr<const StreamData>) { ++published; });

	std::vector<double> latenciesUs;
	latenciesUs.reserve(static_cast<size_t>(state.max_iterations));
	uint64_t seen = 0;
	for (auto _ : state)
	{
		const auto record = receive.robotState();
		if (!record)
		{
			state.SkipWithError("no data from the simulator");
			return;
		}
		// Wait for the next package, spinning so that the wake-up is not a scheduler tick.
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
		while (record->packageCount() == seen && std::chrono::steady_clock::now() < deadline)
			std::this_thread::yield();
		const ur_rtde::RobotState snapshot(*record);
		seen = snapshot.packageCount();
		stream.publishNewData(std::make_shared<const URRobotState>(URRobotStateToURRobotState(*record, instance)));
		latenciesUs.push_back(
			std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - snapshot.receiveTime()).count());
	}
	connection->disconnect();
	std::sort(latenciesUs.begin(), latenciesUs.end());
	state.counters["states"] = static_cast<double>(published);
	state.counters["median_us"] = percentile(latenciesUs, 0.5);
	state.counters["p99_us"] = percentile(latenciesUs, 0.99);
	state.counters["max_us"] = latenciesUs.back();
}
BENCHMARK(BM_URPackageToPublishedState)->Iterations(2500)->Unit(benchmark::kMicrosecond);

void BM_URDecodeDefaultRecipePackage(benchmark::State& state)
{
	std::vector<std::string> types;
	for (const std::string& name : ur_rtde::defaultOutputVariables())
		types.push_back(ur_rtde::dataTypeName(*ur_rtde::expectedOutputType(name)));
	const ur_rtde::OutputRecipe recipe(1, ur_rtde::defaultOutputVariables(), types);
	std::vector<uint8_t> payload(recipe.payloadSize(), 0);
	payload[0] = 1;
	ur_rtde::RobotState::Values values;
	for (auto _ : state)
	{
		recipe.decode(payload.data(), payload.size(), values);
		benchmark::DoNotOptimize(values);
	}
}
BENCHMARK(BM_URDecodeDefaultRecipePackage);

}  // namespace

BENCHMARK_MAIN();
