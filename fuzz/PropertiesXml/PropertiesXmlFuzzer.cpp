// Feeds arbitrary bytes to the properties XML reader. Whatever loads must write
// back to a text that loads to an equal block and writes to the same text, and
// every typed read of every value must come back without harm.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <Eigen/Core>

#include "Host/Config/PropertiesIO.h"
#include "Host/Core/Log.h"

using namespace Kestrova;

namespace {

void readEveryWay(const Properties& properties)
{
	for (const std::string& key : properties.paramNames())
	{
		bool flag;
		int integer;
		unsigned long long large;
		double real;
		Eigen::Vector3d vector;
		Eigen::Matrix4d matrix;
		Eigen::VectorXd dynamic;
		std::vector<double> list;
		properties.param(key, flag);
		properties.param(key, integer);
		properties.param(key, large);
		properties.param(key, real);
		properties.param(key, vector);
		properties.param(key, matrix);
		properties.param(key, dynamic);
		properties.param(key, list);
		properties.paramDefault(key, real);
	}
	for (const Properties* block : properties.allSubProperties())
		readEveryWay(*block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	// Malformed inputs are logged; the console would only slow the run down.
	static const bool muted = [] {
		Log::removeSink(Log::consoleSink());
		return true;
	}();
	(void)muted;

	const std::string text(reinterpret_cast<const char*>(data), size);
	auto loaded = PropertiesIO::loadFromString(text);
	if (!loaded)
		return 0;
	readEveryWay(*loaded);

	const std::string saved = PropertiesIO::saveToString(loaded.get());
	auto reloaded = PropertiesIO::loadFromString(saved);
	if (!reloaded || *reloaded != *loaded || PropertiesIO::saveToString(reloaded.get()) != saved)
		std::abort();

	// Merging a block into an empty one, then merging an equal block again,
	// must give the same block.
	Properties merged(loaded->name());
	merged.copyFrom(*loaded);
	merged.copyFrom(*reloaded);
	if (merged != *loaded)
		std::abort();
	PropertiesIO::saveToString(loaded.get(), PropertiesIO::Listing);
	return 0;
}
