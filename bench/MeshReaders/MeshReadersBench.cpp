// Loading a robot's meshes: parsing the Panda's binary PLY visuals from memory,
// and the copy the mesh provider hands out for a reference it has read before
// (what every further robot of the same type pays).
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Host/Core/ByteBufferStream.h"
#include "Host/Geometry/MeshIO.h"
#include "Source/Common/IO.h"
#include "Source/Visualization/RobotMeshProvider.h"

namespace {

// Builds the eight visual mesh references, link0 through link7.
std::vector<std::string> pandaReferences()
{
	std::vector<std::string> references;
	for (int link = 0; link <= 7; ++link)
		references.push_back("robres://Robots/franka/franka_description/meshes/visual/link" + std::to_string(link) + ".ply");
	return references;
}

const std::vector<Kestrova::ByteBuffer>& pandaMeshBytes()
{
	// Files are read once per process, before any timing. A file that cannot be read is skipped
	// silently, so the list may hold fewer than eight buffers; the files counter reports how many
	// were parsed.
	static const std::vector<Kestrova::ByteBuffer> bytes = [] {
		Kestrova::Robotics::IO::registerDefaultPathHandlers();
		std::vector<Kestrova::ByteBuffer> all;
		for (const auto& reference : pandaReferences())
			if (auto file = Kestrova::Robotics::IO::readFile(reference))
				all.push_back(std::move(*file));
		return all;
	}();
	return bytes;
}

void parsePandaMeshes(benchmark::State& state)
{
	const auto& files = pandaMeshBytes();
	// Both totals accumulate over every iteration. SetBytesProcessed and the rate counter then
	// divide them by the elapsed time to give throughput.
	size_t bytes = 0, triangles = 0;
	for (auto _ : state)
		for (const auto& file : files)
		{
			Kestrova::ByteBufferStream stream{Kestrova::ByteBufferView(file)};
			auto mesh = Kestrova::MeshIO::readPLY(stream);
			if (!mesh)
			{
				// A parse failure stops the benchmark with the reader's own message.
				state.SkipWithError(mesh.error().c_str());
				return;
			}
			bytes += file.size();
			triangles += mesh.value()->numberOfFaces();
		}
	state.SetBytesProcessed(static_cast<int64_t>(bytes));
	state.counters["triangles/s"] = benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsRate);
	state.counters["files"] = static_cast<double>(files.size());
}
BENCHMARK(parsePandaMeshes)->Unit(benchmark::kMillisecond);

void cachedPandaCopies(benchmark::State& state)
{
	// Called for its side effect of registering the path handlers, which getMesh needs in order to
	// resolve the references.
	pandaMeshBytes();
	const auto references = pandaReferences();
	// Loads each mesh once outside the timed loop, so the loop measures only the copies the
	// provider hands out for references it has already read.
	for (const auto& reference : references)
		if (!Kestrova::RobotMeshProvider::get().getMesh(reference, true))
		{
			state.SkipWithError(("no mesh for " + reference).c_str());
			return;
		}
	for (auto _ : state)
		for (const auto& reference : references)
			benchmark::DoNotOptimize(Kestrova::RobotMeshProvider::get().getMesh(reference, true));
}
BENCHMARK(cachedPandaCopies)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
