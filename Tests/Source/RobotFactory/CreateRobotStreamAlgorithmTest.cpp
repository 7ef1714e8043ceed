/*
 * Checks the algorithm that creates robot streams through the process-wide RobotFactory: its
 * parameters, compute, failures and how it keeps the "Stream Properties" block. Fake blueprints
 * are registered once per suite; their streams are FakeRobotStreams, whose static alive counter
 * shows when a stream is deleted. compute makes a stream for the selected robot and stream type
 * from the current stream properties, and takeOutput hands it over once. configure sets the
 * selection and, unless a block comes with it, takes the factory's block whenever the selection
 * changes.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>

#include "Host/Config/PropertiesIO.h"
#include "Host/Core/Log.h"
#include "Host/Core/StringUtils.h"
#include "Source/FrontEnd/CreateRobotStreamAlgorithm.h"
#include "Source/FrontEnd/RobotFactory.h"
#include "Tests/Source/RobotFactory/FakeRobotStream.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;
using Robotics::Testing::FakeRobotStream;

namespace {

// The blueprint's block holds an empty "ip" for simulated streams and a fixed address otherwise;
// its createStream throws when "ip" is "throw", which is how the failure test makes creation fail.
void registerFake(const std::string& name)
{
	RobotBlueprint b;
	b.name = name;
	b.streamCreationProperties = [](RobotStreamType type) {
		Properties p("Stream Properties");
		p.setParam("ip", type == RobotStreamType::Simulated ? std::string() : std::string("172.16.0.2"));
		return p;
	};
	b.createStream = [name](RobotStreamType, const Properties& p) {
		std::string ip;
		if (p.param("ip", ip) && ip == "throw")
			throw std::runtime_error("the description does not parse");
		return std::make_unique<FakeRobotStream>(name);
	};
	RobotFactory::instance().registerBlueprint(std::move(b));
}

struct Fixture : ::testing::Test
{
	static void SetUpTestSuite()
	{
		// The factory lives for the whole program and lists one entry per registration, even of a
		// repeated name, so registering again in every suite would list the fakes twice.
		if (!RobotFactory::instance().blueprint("Algorithm Robot"))
		{
			registerFake("Algorithm Robot");
			registerFake("Algorithm Robot 2");
		}
	}
};

}  // namespace

TEST_F(Fixture, ParametersListTheSupportedRobots)
{
	CreateRobotStreamAlgorithm algorithm;
	auto robots = RobotFactory::instance().supportedRobots();
	// The robot choice lists every supported robot, joined with commas, as both its values and
	// keys attributes, and starts on the first one.
	EXPECT_EQ(algorithm.robotType.value(), robots.front());
	EXPECT_EQ(algorithm.robotType.attribute("values"), String::join(robots, ","));
	EXPECT_EQ(algorithm.robotType.attribute("keys"), String::join(robots, ","));
	EXPECT_EQ(algorithm.streamType.value(), RobotStreamType::Simulated);
	EXPECT_TRUE(algorithm.start.value());

	Data one;
	// Compatible only with no inputs; when asked, it creates the algorithm through the out
	// pointer, which the caller then owns and deletes.
	EXPECT_FALSE(CreateRobotStreamAlgorithm::createCompatible(DataList(&one)));
	Algorithm* made = nullptr;
	EXPECT_TRUE(CreateRobotStreamAlgorithm::createCompatible(DataList(), &made));
	delete made;
}

TEST_F(Fixture, ComputeStartsAndHandsOverTheStream)
{
	CreateRobotStreamAlgorithm algorithm;
	algorithm.robotType.setValue("Algorithm Robot");
	algorithm.compute();
	EXPECT_EQ(algorithm.status(), Algorithm::Success);
	OwningDataList output = algorithm.takeOutput();
	ASSERT_EQ(output.size(), 1u);
	auto* stream = dynamic_cast<FakeRobotStream*>(output[0]);
	ASSERT_NE(stream, nullptr);
	EXPECT_EQ(stream->robotType(), "Algorithm Robot");
	// The algorithm does not wait for its start; a start asked for now runs after
	// it on the stream's worker, so its answer says how the first one ended.
	std::future<bool> started = stream->startAsync();
	ASSERT_EQ(started.wait_for(std::chrono::seconds(60)), std::future_status::ready);
	EXPECT_TRUE(started.get());
	EXPECT_EQ(stream->currentState(), Stream::Running);
	// The output goes to the first takeOutput; a second call gets nothing until the next compute.
	EXPECT_TRUE(algorithm.takeOutput().empty());

	algorithm.start.setValue(false);
	algorithm.compute();
	OwningDataList notStarted = algorithm.takeOutput();
	ASSERT_EQ(notStarted.size(), 1u);
	// With start off, the stream is created but left closed, not even opened.
	EXPECT_EQ(static_cast<Stream*>(notStarted[0])->currentState(), Stream::Closed);
}

TEST_F(Fixture, SecondComputeReplacesTheFirstStream)
{
	int before = FakeRobotStream::alive;
	CreateRobotStreamAlgorithm algorithm;
	algorithm.robotType.setValue("Algorithm Robot");
	algorithm.start.setValue(false);
	algorithm.compute();
	// The second compute deletes the first stream, so only one more stream is alive; the discarded
	// result of takeOutput then deletes the second, bringing the count back.
	algorithm.compute();
	EXPECT_EQ(FakeRobotStream::alive, before + 1);
	algorithm.takeOutput();
	EXPECT_EQ(FakeRobotStream::alive, before);
}

TEST_F(Fixture, FailuresAreReported)
{
	Log::ScopedCapture capture(Log::Debug);
	CreateRobotStreamAlgorithm unknown;
	unknown.robotType.setValue("No Such Robot");
	unknown.compute();
	EXPECT_EQ(unknown.status(), Algorithm::Error);
	// An unknown robot gives no stream, an Error status and a log entry under this source name.
	EXPECT_TRUE(capture->contains(Log::Error, "CreateRobotStreamWidget", "Could not create robot stream"));
	EXPECT_TRUE(unknown.takeOutput().empty());

	CreateRobotStreamAlgorithm throwing;
	throwing.robotType.setValue("Algorithm Robot");
	Properties streamProperties("Stream Properties");
	streamProperties.setParam("ip", std::string("throw"));
	// The fake's createStream throws on this address; the exception's message is appended to the
	// logged error.
	throwing.setStreamProperties(streamProperties);
	throwing.compute();
	EXPECT_EQ(throwing.status(), Algorithm::Error);
	EXPECT_TRUE(capture->contains(
		Log::Error, "CreateRobotStreamWidget", "Could not create robot stream: the description does not parse"));
}

TEST_F(Fixture, ConfigurationCarriesTheStreamProperties)
{
	CreateRobotStreamAlgorithm algorithm;
	Properties written;
	algorithm.configuration(&written);
	// configuration writes the stream properties as a sub-block of that name even before any block
	// was set.
	ASSERT_NE(written.subProperties("Stream Properties"), nullptr);
	// Independent of the robots other tests of this program registered first.
	algorithm.setStreamProperties(
		*RobotFactory::instance().streamCreationProperties(RobotStreamType::Simulated, "Algorithm Robot"));

	// A new selection without a block of its own gets the factory's block for it.
	Properties without;
	// streamType 1 is RobotStreamType::State, as the next check shows; for a non-simulated type
	// the fake's block carries its fixed address.
	without.setParam("streamType", 1);
	without.setParam("robotType", std::string("Algorithm Robot 2"));
	algorithm.configure(&without);
	EXPECT_EQ(algorithm.streamType.value(), RobotStreamType::State);
	EXPECT_EQ(algorithm.robotType.value(), "Algorithm Robot 2");
	std::string ip = "unset";
	EXPECT_TRUE(algorithm.streamProperties().param("ip", ip));
	EXPECT_EQ(ip, "172.16.0.2");
	EXPECT_EQ(algorithm.streamProperties().name(), "Stream Properties");

	// A given block is taken as it is, and stays while the selection does.
	Properties with;
	with.addSubProperties("Stream Properties")->setParam("ip", std::string("10.0.0.7"));
	algorithm.configure(&with);
	EXPECT_TRUE(algorithm.streamProperties().param("ip", ip));
	EXPECT_EQ(ip, "10.0.0.7");
	// Configuring only start, or the same selection again, keeps the block that was given.
	Properties startOnly;
	startOnly.setParam("start", false);
	algorithm.configure(&startOnly);
	EXPECT_TRUE(algorithm.streamProperties().param("ip", ip));
	EXPECT_EQ(ip, "10.0.0.7");
	Properties sameSelection;
	sameSelection.setParam("streamType", 1);
	sameSelection.setParam("robotType", std::string("Algorithm Robot 2"));
	algorithm.configure(&sameSelection);
	EXPECT_TRUE(algorithm.streamProperties().param("ip", ip));
	EXPECT_EQ(ip, "10.0.0.7");
	// Back to simulated: that selection's block (the fake's has an empty address).
	Properties simulated;
	// Going back to simulated is a new selection, so the given block is replaced by the factory's
	// one for it.
	simulated.setParam("streamType", 0);
	algorithm.configure(&simulated);
	EXPECT_TRUE(algorithm.streamProperties().param("ip", ip));
	EXPECT_EQ(ip, "");
	// Sets the given block again, so the saved configuration carries the non-default address.
	algorithm.configure(&with);

	// Round trip through the XML text.
	Properties saved;
	algorithm.configuration(&saved);
	// The configuration is written to text and read back; the restored algorithm must get both the
	// selection and the block from it.
	auto loaded = PropertiesIO::loadFromString(PropertiesIO::saveToString(&saved));
	ASSERT_TRUE(loaded);
	CreateRobotStreamAlgorithm restored;
	restored.configure(loaded.get());
	EXPECT_EQ(restored.robotType.value(), "Algorithm Robot 2");
	EXPECT_TRUE(restored.streamProperties().param("ip", ip));
	EXPECT_EQ(ip, "10.0.0.7");
}
