#include "App/HeadlessApplication.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <sstream>

#include "Host/Algorithms/FactoryRegistry.h"
#include "Host/Config/Properties.h"
#include "Host/Core/Log.h"
#include "Host/Data/Stream.h"

namespace Kestrova {
namespace {

/// How long a stream an algorithm started may take to open and start (a robot
/// that answers slowly) before the run counts it as failed.
constexpr std::chrono::seconds streamStartTimeout(30);

/// The next item a running stream publishes (waiting at most a second for it).
std::shared_ptr<const StreamData> nextPublishedItem(Stream& stream)
{
	std::promise<std::shared_ptr<const StreamData>> published;
	std::atomic<bool> taken{false};
	auto connection = stream.signalOutput.connect([&](std::shared_ptr<const StreamData> item) {
		if (!taken.exchange(true))
			published.set_value(std::move(item));
	});
	auto future = published.get_future();
	const bool arrived = future.wait_for(std::chrono::seconds(1)) == std::future_status::ready;
	// The signal is guarded: once disconnected, the slot no longer runs.
	connection->disconnect();
	return arrived ? future.get() : nullptr;
}

/// The parameter keys of a configuration, sub-blocks as "Block/key", comma-separated.
std::string parameterList(const Properties& properties, const std::string& prefix = "")
{
	std::string list;
	for (const auto& name : properties.paramNames())
		list += (list.empty() ? "" : ", ") + prefix + name;
	for (const Properties* block : properties.allSubProperties())
	{
		const std::string inner = parameterList(*block, prefix + block->name() + "/");
		if (!inner.empty())
			list += (list.empty() ? "" : ", ") + inner;
	}
	return list.empty() ? "(none)" : list;
}

/// Configures the algorithm from the properties; a value that does not fit its
/// parameter is refused by the parameter, which says so in a warning: here that
/// is an error of the command line (2, with the reason in `report`).
int configureRefusingBadValues(Algorithm& algorithm, const std::string& fullId, const Properties& properties, std::string& report)
{
	auto refusals = std::make_shared<Log::CaptureSink>();
	Log::addSink(refusals);
	algorithm.configure(&properties);
	Log::removeSink(refusals);
	for (const auto& record : refusals->records())
		if (record.level == Log::Warning && record.category == "Parameter")
		{
			report = "The algorithm '" + fullId + "' refused a --set value: " + record.text + "\n";
			return 2;
		}
	return 0;
}

/// Collects the error lines logged while it exists, from any thread.
class ErrorCollector
{
public:
	ErrorCollector() { Log::addSink(m_sink); }
	~ErrorCollector() { Log::removeSink(m_sink); }
	ErrorCollector(const ErrorCollector&) = delete;
	ErrorCollector& operator=(const ErrorCollector&) = delete;

	/// The error lines so far, joined by "; ".
	std::string errors() const
	{
		std::string joined;
		for (const auto& record : m_sink->records())
			if (record.level >= Log::Error)
				joined += (joined.empty() ? "" : "; ") + record.text;
		return joined;
	}

private:
	std::shared_ptr<Log::CaptureSink> m_sink = std::make_shared<Log::CaptureSink>();
};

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
	clear();
}

void HeadlessApplication::clear()
{
	// Algorithms may refer to data of the model: they go first.
	m_algorithms.clear();
	const DataList items = m_dataModel.all();
	for (size_t i = 0; i < items.size(); ++i)
		m_dataModel.remove(items[i]);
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

int configureAlgorithm(Algorithm& algorithm, const std::string& fullId,
	const std::vector<std::pair<std::string, std::string>>& settings, std::string& report)
{
	Properties properties;
	algorithm.configuration(&properties);
	// The algorithm's own parameters go first: they may decide what its
	// sub-blocks hold (the robot type of "Create Robot Stream" decides which
	// stream properties there are), and the block's settings apply to that.
	std::vector<std::pair<std::string, std::string>> inBlocks;
	Properties own = properties;
	for (const Properties* block : properties.allSubProperties())
		own.removeSubProperties(block->name());
	bool ownChanged = false;
	for (const auto& [key, value] : settings)
		if (own.hasParam(key))
		{
			own.setParam(key, value);
			ownChanged = true;
		}
		else
			inBlocks.emplace_back(key, value);
	if (ownChanged)
	{
		if (int refused = configureRefusingBadValues(algorithm, fullId, own, report))
			return refused;
		if (inBlocks.empty())
			return 0;
		properties = Properties();
		algorithm.configuration(&properties);
	}
	if (inBlocks.empty())
		return 0;
	for (const auto& [key, value] : inBlocks)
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
		if (!block->hasParam(name))
		{
			report = "The algorithm '" + fullId + "' has no parameter '" + key +
				"'; its parameters are: " + parameterList(properties) + "\n";
			return 2;
		}
		block->setParam(name, value);
	}
	return configureRefusingBadValues(algorithm, fullId, properties, report);
}

int runAlgorithm(ApplicationController& application, const std::string& fullId,
	const std::vector<std::pair<std::string, std::string>>& settings, std::string& report)
{
	return runAlgorithm(application, fullId, DataList(), settings, report);
}

int runAlgorithm(ApplicationController& application, const std::string& fullId, const DataList& inputs,
	const std::vector<std::pair<std::string, std::string>>& settings, std::string& report, DataList* outputs)
{
	std::ostringstream out;
	if (!FactoryRegistry::get().descriptor(fullId))
	{
		report = "No algorithm with the id '" + fullId + "'. Use --list to see the available ones.\n";
		return 2;
	}
	std::unique_ptr<Algorithm> algorithm(FactoryRegistry::get().instantiateAlgorithm(fullId, inputs));
	if (!algorithm)
	{
		report = inputs.empty() ? "The algorithm '" + fullId + "' cannot run without a selection of input data.\n"
								: "The algorithm '" + fullId + "' does not accept the given input data.\n";
		return 2;
	}
	if (int refused = configureAlgorithm(*algorithm, fullId, settings, report))
		return refused;
	// Whatever a stream that does not start logs is the reason the run reports.
	const ErrorCollector errors;
	try
	{
		algorithm->compute();
	}
	catch (const std::exception& e)
	{
		report = "Algorithm " + fullId + " failed: " + e.what() + "\n";
		application.openAlgorithm(algorithm.release());
		return 1;
	}
	int status = algorithm->status();
	out << "Algorithm " << fullId << " finished with status " << status << (status == 0 ? " (success)" : " (failure)") << "\n";
	OwningDataList output = algorithm->takeOutput();
	auto items = output.extractAll();
	std::string streamFailures;
	for (auto& item : items)
	{
		out << "Output: " << item->name();
		if (auto* stream = dynamic_cast<Stream*>(item.get()))
		{
			// Algorithms start their streams without waiting; a start that failed
			// is this run's failure.
			const bool settled = stream->waitForRequestedSteps(streamStartTimeout);
			const Stream::State state = stream->currentState();
			out << " (stream " << stateName(state) << ")";
			const std::string failure = stream->lastStepFailure();
			if (!settled)
				streamFailures += "The stream '" + item->name() + "' did not finish starting within " +
					std::to_string(streamStartTimeout.count()) + " s\n";
			else if (!failure.empty())
			{
				const std::string logged = errors.errors();
				streamFailures +=
					"The stream '" + item->name() + "' did not start: " + (logged.empty() ? failure : logged) + "\n";
			}
			else if (state == Stream::Running)
			{
				if (auto published = nextPublishedItem(*stream))
					out << "; published an item at " << published->timestampArrival() << " ms since the epoch";
				else
					out << "; published nothing within a second";
			}
		}
		out << "\n";
		if (outputs)
			outputs->add(item.get());
		application.dataModel().add(item.release());
	}
	if (!streamFailures.empty())
	{
		out << streamFailures;
		if (status == 0)
			status = 1;
	}
	report = out.str();
	application.openAlgorithm(algorithm.release());
	return status;
}

}  // namespace Kestrova
