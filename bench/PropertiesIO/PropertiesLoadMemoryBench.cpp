// Reading a properties file of one block with many parameters, in a child process
// that does only the read: wall and CPU time and peak resident memory.
#include <string>

#include <benchmark/benchmark.h>

#include "Host/Config/Properties.h"
#include "Host/Config/PropertiesIO.h"
#include "bench/Support/MeasureInChild.h"

using namespace Kestrova;

namespace {

std::string fileWithParameters(int64_t count)
{
	Properties block("block");
	for (int64_t i = 0; i < count; ++i)
		block.setParam("parameter" + std::to_string(i), static_cast<double>(i));
	return PropertiesIO::saveToString(&block);
}

void BM_LoadParametersPeakMemory(benchmark::State& state)
{
	const std::string text = fileWithParameters(state.range(0));
	KestrovaBench::ChildMeasurement last;
	for (auto _ : state)
	{
		const auto measurement = KestrovaBench::measureInChild([&] { return PropertiesIO::loadFromString(text) != nullptr; });
		if (!measurement)
		{
			state.SkipWithError("the child that reads the file failed");
			return;
		}
		last = *measurement;
		state.SetIterationTime(last.wallSeconds);
	}
	state.counters["file_MiB"] = static_cast<double>(text.size()) / (1024.0 * 1024.0);
	state.counters["cpu_ms"] = last.cpuSeconds * 1000.0;
	state.counters["peak_MiB"] = last.peakResidentMiB;
	state.counters["start_MiB"] = last.startResidentMiB;
}
BENCHMARK(BM_LoadParametersPeakMemory)->Arg(10000)->Arg(40000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
