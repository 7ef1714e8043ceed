/*
 * Offers the robot factory's robot types and a stream type as parameters, and keeps a "Stream
 * Properties" block matched to that selection. compute asks the factory for a stream and starts it
 * when start is set, and takeOutput hands the stream to the host. Creation failures are logged
 * with a reason and leave the status Error.
 */
#include "Source/FrontEnd/CreateRobotStreamAlgorithm.h"

#include <algorithm>

#include <exception>

#include "Host/Core/Log.h"
#include "Host/Core/StringUtils.h"
#include "Source/Common/AlgorithmCompatibility.h"
#include "Source/FrontEnd/RobotFactory.h"
#include "Source/Runtime/RobotStateStream.h"

namespace Kestrova {
namespace Robotics {
namespace {

const char* const streamPropertiesName = "Stream Properties";
const char* const logCategory = "CreateRobotStreamWidget";

}  // namespace

CreateRobotStreamAlgorithm::CreateRobotStreamAlgorithm()
{
	std::vector<std::string> robots = RobotFactory::instance().supportedRobots();
	if (!robots.empty())
	{
		// The first supported robot is the default; with none, robotType stays empty and offers no
		// choice.
		robotType.setValue(robots.front());
		std::string names = String::join(robots, ",");
		robotType.setAttribute("values", names);
		robotType.setAttribute("keys", names);
	}
	robotType.setLabel("Robot type");
	robotType.setParamType(PropertiesDetail::KeyedChoice);
	streamType.setLabel("Stream type");
	streamType.setParamType(PropertiesDetail::EnumChoice);
	streamType.setAttribute("values", "Simulated, State, Control");
	start.setLabel("Start");
	// Built after both parameters have values, since the block depends on the selection.
	m_streamProperties = defaultStreamProperties();
}

CreateRobotStreamAlgorithm::~CreateRobotStreamAlgorithm() = default;

bool CreateRobotStreamAlgorithm::createCompatible(const DataList& data, Algorithm** algorithm)
{
	return createWhenEmpty<CreateRobotStreamAlgorithm>(data, algorithm);
}

void CreateRobotStreamAlgorithm::configure(const Properties* properties)
{
	// The selection before configuring, kept to tell whether it changed.
	const RobotStreamType typeBefore = streamType.value();
	const std::string robotBefore = robotType.value();
	Algorithm::configure(properties);
	if (!properties)
		return;
	if (const Properties* block = properties->subProperties(streamPropertiesName))
		m_streamProperties = *block;
	else if (streamType.value() != typeBefore || robotType.value() != robotBefore)
		// Another robot or stream type has a block of its own (a real robot's
		// address, for one), which a configuration without a block must not miss.
		m_streamProperties = defaultStreamProperties();
}

Properties CreateRobotStreamAlgorithm::defaultStreamProperties() const
{
	Properties block =
		RobotFactory::instance().streamCreationProperties(streamType.value(), robotType.value()).value_or(Properties());
	block.setName(streamPropertiesName);
	return block;
}

void CreateRobotStreamAlgorithm::configuration(Properties* properties) const
{
	if (!properties)
		return;
	Algorithm::configuration(properties);
	Properties* block = properties->addSubProperties(streamPropertiesName);
	// The copy below replaces the block's name too, so the name addSubProperties gave is put back.
	std::string name = block->name();
	*block = m_streamProperties;
	block->setName(name);
}

std::string CreateRobotStreamAlgorithm::whyNoStream() const
{
	const std::vector<std::string> known = RobotFactory::instance().supportedRobots();
	// An unknown robot type is reported first; otherwise the stream type is named as the cause.
	if (std::find(known.begin(), known.end(), robotType.value()) == known.end())
	{
		std::string list;
		for (const auto& name : known)
			list += (list.empty() ? "\"" : ", \"") + name + "\"";
		return "the robot type \"" + robotType.value() + "\" is unknown (known types: " + list + ")";
	}
	// The stream type is shown as its numeric enum value.
	return "the stream type " + std::to_string(static_cast<int>(streamType.value())) + " is not available for \"" +
		robotType.value() + "\" in this build";
}

void CreateRobotStreamAlgorithm::compute()
{
	// Set first, so every early return below leaves the status Error.
	setStatus(Error);
	// A blueprint's stream creator may throw (a description that does not parse,
	// an unreachable robot); that is reported here instead of ending the host.
	try
	{
		m_stream = RobotFactory::instance().createStream(streamType.value(), robotType.value(), m_streamProperties);
	}
	catch (const std::exception& e)
	{
		m_stream.reset();
		Log::log(Log::Error, logCategory, std::string("Could not create robot stream: ") + e.what(), "", -1);
		return;
	}
	catch (...)
	{
		m_stream.reset();
		Log::log(Log::Error, logCategory, "Could not create robot stream: unknown exception", "", -1);
		return;
	}
	// A null result without an exception is logged together with whyNoStream's explanation.
	if (!m_stream)
	{
		Log::log(Log::Error, logCategory, "Could not create robot stream", "", -1);
		Log::log(Log::Error, logCategory, "The reason: " + whyNoStream(), "", -1);
		return;
	}
	// startAsync is not waited for; Success reports that the stream exists, not that it started.
	if (start.value())
		m_stream->startAsync();
	setStatus(Success);
}

OwningDataList CreateRobotStreamAlgorithm::takeOutput()
{
	OwningDataList output;
	// Moves the stream out, so m_stream is empty until the next compute.
	output.add(std::move(m_stream));
	return output;
}

}  // namespace Robotics
}  // namespace Kestrova
