// Loading the model of a long serial chain from URDF and SRDF text: wall and CPU
// time and the peak resident memory of a child process that does only the load.
// Goal: both grow about linearly with the number of joints.
#include <string>

#include <benchmark/benchmark.h>

#include "Source/Model/RobotModel.h"
#include "bench/Support/MeasureInChild.h"

namespace {

using Kestrova::Robotics::RobotModel;

std::string linkName(int index)
{
	return "link" + std::to_string(index);
}

/// A chain of revolute joints, alternately about z and y, each 1 mm past the last.
std::string chainUrdf(int joints)
{
	std::string urdf = "<?xml version=\"1.0\"?>\n<robot name=\"long_chain\">\n<link name=\"link0\"/>\n";
	for (int i = 1; i <= joints; ++i)
	{
		urdf += "<link name=\"" + linkName(i) + "\"/>\n<joint name=\"joint" + std::to_string(i) +
			"\" type=\"revolute\"><parent link=\"" + linkName(i - 1) + "\"/><child link=\"" + linkName(i) +
			"\"/><origin xyz=\"0 0 0.001\" rpy=\"0 0 0\"/><axis xyz=\"" + (i % 2 == 0 ? "0 1 0" : "0 0 1") +
			"\"/><limit lower=\"-2.9\" upper=\"2.9\" effort=\"10\" velocity=\"1\"/></joint>\n";
	}
	return urdf + "</robot>\n";
}

std::string chainSrdf(int joints)
{
	return "<?xml version=\"1.0\"?>\n<robot name=\"long_chain\"><group name=\"arm\"><chain base_link=\"link0\" tip_link=\"" +
		linkName(joints) + "\"/></group></robot>\n";
}

void BM_LoadLongChainModel(benchmark::State& state)
{
	const int joints = static_cast<int>(state.range(0));
	const std::string urdf = chainUrdf(joints);
	const std::string srdf = chainSrdf(joints);
	KestrovaBench::ChildMeasurement last;
	for (auto _ : state)
	{
		const auto measurement = KestrovaBench::measureInChild([&] {
			const RobotModel model =
				RobotModel::loadFromBuffers("/nonexistent", urdf, srdf, "arm", {"link0", linkName(joints), linkName(joints)});
			return model.numberOfJoints() == static_cast<unsigned int>(joints);
		});
		if (!measurement)
		{
			state.SkipWithError("the child that loads the model failed");
			return;
		}
		last = *measurement;
		state.SetIterationTime(last.wallSeconds);
	}
	state.counters["urdf_MiB"] = static_cast<double>(urdf.size()) / (1024.0 * 1024.0);
	state.counters["cpu_ms"] = last.cpuSeconds * 1000.0;
	state.counters["peak_MiB"] = last.peakResidentMiB;
	state.counters["start_MiB"] = last.startResidentMiB;
	state.SetComplexityN(joints);
}
BENCHMARK(BM_LoadLongChainModel)
	->Arg(2500)
	->Arg(5000)
	->Arg(10000)
	->Arg(20000)
	->Iterations(1)
	->UseManualTime()
	->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
