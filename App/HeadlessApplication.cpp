#include "App/HeadlessApplication.h"

#include <chrono>
#include <sstream>
#include <thread>

#include "Host/Algorithms/FactoryRegistry.h"
#include "Host/Config/Properties.h"
#include "Host/Data/Stream.h"

namespace Kestrova {
namespace {

/// The stream's state once a step it was asked for has finished (at most a few
/// seconds later): algorithms start streams without waiting for them.
Stream::State settledState(const Stream& stream)
{
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	Stream::State state = stream.currentState();
	while ((state == Stream::Opening || state == Stream::Starting) && std::chrono::steady_clock::now() < deadline)
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
		state = stream.currentState();
	}
	return state;
}

const char* stateName(Stream::State state)
{
	switch (state)
	{
		case Stream::Closed: return "closed";
		case Stream::Opening: return "opening";
		case Stream::Open: return "open, not running";
		case Stream::Starting: return "starting";
		case Stream::Running: return "running";
		case Stream::Stopping: return "stopping";
		case Stream::Closing: return "closing";
	}
	return "unknown";
}

}  // namespace

HeadlessApplication::~HeadlessApplication()
{
	// Algorithms may refer to data of the model: they go first.
	m_algorithms.clear();
}

bool HeadlessApplication::openAlgorithm(Algorithm* algorithm, int)
{
	if (!algorithm)
		return false;
	m_algorithms.emplace_back(algorithm);
	return true;
}

std::vector<std::string> listAlgorithms()
{
	std::vector<std::string> lines;
	for (auto* factory : FactoryRegistry::get().algorithmFactories())
		for (const auto& descriptor : factory->algorithmDescriptors())
			lines.push_back(descriptor.id + "  " + descriptor.title);
	return lines;
}

int runAlgorithm(ApplicationController& application, const std::string& fullId,
				 const std::vector<std::pair<std::string, std::string>>& settings, std::string& report)
{
	std::ostringstream out;
	if (!FactoryRegistry::get().descriptor(fullId))
	{
		report = "No algorithm with the id '" + fullId + "'. Use --list to see the available ones.\n";
		return 2;
	}
	std::unique_ptr<Algorithm> algorithm(FactoryRegistry::get().instantiateAlgorithm(fullId, DataList()));
	if (!algorithm)
	{
		report = "The algorithm '" + fullId + "' cannot run without a selection of input data.\n";
		return 2;
	}
	Properties properties;
	algorithm->configuration(&properties);
	for (const auto& [key, value] : settings)
	{
		Properties* block = &properties;
		std::string name = key;
		// "Block/key" addresses a parameter of a sub-block, unless the whole text is
		// itself a key (settings keys such as "Robotics/maxVelMmPerSec" contain '/').
		for (size_t slash; !block->hasParam(name) && (slash = name.find('/')) != std::string::npos &&
						   block->subProperties(name.substr(0, slash));)
		{
			block = block->subProperties(name.substr(0, slash));
			name = name.substr(slash + 1);
		}
		block->setParam(name, value);
	}
	algorithm->configure(&properties);
	algorithm->compute();
	int status = algorithm->status();
	out << "Algorithm " << fullId << " finished with status " << status << (status == 0 ? " (success)" : " (failure)") << "\n";
	OwningDataList output = algorithm->takeOutput();
	auto items = output.extractAll();
	for (auto& item : items)
	{
		out << "Output: " << item->name();
		if (auto* stream = dynamic_cast<Stream*>(item.get()))
			out << " (stream " << stateName(settledState(*stream)) << ")";
		out << "\n";
		application.dataModel().add(item.release());
	}
	report = out.str();
	application.openAlgorithm(algorithm.release());
	return status;
}

}  // namespace Kestrova
