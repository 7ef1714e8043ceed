#include <benchmark/benchmark.h>

#include <string>

#include "Host/Config/Properties.h"
#include "Host/Config/PropertiesIO.h"

using namespace Kestrova;

namespace {

/// A properties file of one block with the given number of parameters.
std::string fileWithParameters(int64_t count)
{
	Properties block("block");
	for (int64_t i = 0; i < count; ++i)
		block.setParam("parameter" + std::to_string(i), static_cast<double>(i));
	return PropertiesIO::saveToString(&block);
}

// Reading grows about linearly with the number of keys: each is found through the index.
void BM_LoadParameters(benchmark::State& state)
{
	const std::string text = fileWithParameters(state.range(0));
	for (auto _ : state)
		benchmark::DoNotOptimize(PropertiesIO::loadFromString(text));
	state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LoadParameters)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
