// Latency from a master sample to the goal the slave's streaming generator
// receives: one master sample drives the teleoperation algorithm (target pose,
// frame change, goal update with its inverse kinematics) on the calling
// thread, as a master stream's worker does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "Host/Data/TrackingStream.h"
#include "Host/Data/TrackingStreamData.h"
#include "Source/Control/Streaming/RuckigMotionGenerators.h"
#include "Source/Franka/FakeFrankaControlStreams.h"
#include "Source/Teleoperation/TeleroboticsAlgorithm.h"
#include "Tests/Source/RobotModel/ModelFixtures.h"

namespace Kestrova {
namespace Robotics {
namespace {

class BenchMaster : public TrackingStream
{
public:
	BenchMaster()
		: TrackingStream("bench master")
	{}
	~BenchMaster() override { close(); }
	void publish(const std::shared_ptr<const StreamData>& data) { emitData(data); }

protected:
	bool openImpl() override { return true; }
	bool closeImpl() override { return true; }
	bool startImpl() override { return true; }
	bool stopImpl() override { return true; }
};

std::shared_ptr<const StreamData> sample(const BenchMaster& master, double x)
{
	TrackingInstrument instrument;
	instrument.id = TrackerID("bench-absolute", "", "absolute");
	instrument.matrix = Eigen::Matrix4d::Identity();
	instrument.matrix(0, 3) = x;
	instrument.quality = 1.0;
	return std::make_shared<TrackingStreamData>(&master, std::vector<TrackingInstrument>{instrument});
}

void MasterSampleToSlaveGoal(benchmark::State& state)
{
	Testing::registerPathHandlersOnce();
	FakeFrankaControlStream slave;
	slave.init();
	slave.open();
	slave.start();
	BenchMaster master;
	TeleroboticsAlgorithm teleoperation(&master, &slave);
	teleoperation.compute();
	while (!slave.activeMotionGenerator())
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	teleoperation.enabled.setValue(true);

	// Small back-and-forth steps: the goal stays reachable and never jumps.
	std::vector<std::shared_ptr<const StreamData>> samples;
	for (int i = 0; i < 200; ++i)
		samples.push_back(sample(master, 0.05 * (i < 100 ? i : 200 - i)));
	std::vector<double> latencies;
	size_t next = 0;
	for (auto _ : state)
	{
		const auto begin = std::chrono::steady_clock::now();
		master.publish(samples[next]);
		latencies.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count());
		next = (next + 1) % samples.size();
	}
	std::sort(latencies.begin(), latencies.end());
	if (!latencies.empty())
	{
		state.counters["median_us"] = latencies[latencies.size() / 2];
		state.counters["p99_us"] = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
	}
	slave.stopMotion();
}
BENCHMARK(MasterSampleToSlaveGoal)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace
}  // namespace Robotics
}  // namespace Kestrova

BENCHMARK_MAIN();
