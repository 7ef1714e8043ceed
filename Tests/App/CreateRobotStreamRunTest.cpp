#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "App/HeadlessApplication.h"
#include "Host/Core/Log.h"
#include "Host/Data/Stream.h"
#include "Host/Plugin/PluginLoader.h"

using namespace Kestrova;
using ::testing::HasSubstr;

namespace {

const std::string roboticsPluginPath = std::string(KESTROVA_TEST_PLUGIN_DIR) + "/libKestrovaRobotics.so";

}  // namespace

// What `kestrova --run Robotics.CreateRobotStream --set robotType=... --set streamType=...` does.
TEST(HeadlessRun, CreateRobotStreamRunsASimulatedPandaAndReportsFailures)
{
	Log::ScopedCapture log(Log::Warning);
	auto application = std::make_unique<HeadlessApplication>();
	PluginLoader loader(application.get());
	ASSERT_TRUE(loader.load(roboticsPluginPath));

	std::string report;
	DataList outputs;
	EXPECT_EQ(runAlgorithm(*application, "Robotics.CreateRobotStream", DataList(),
				  {{"robotType", "Franka Emika Panda"}, {"streamType", "0"}}, report, &outputs),
		0)
		<< report;
	EXPECT_THAT(report, HasSubstr("finished with status 0 (success)"));
	EXPECT_THAT(report, HasSubstr("Output: Fake Franka Panda Stream (stream running); published an item at "));
	ASSERT_EQ(outputs.size(), 1u);
	EXPECT_TRUE(application->dataModel().contains(outputs[0]));
	auto* stream = dynamic_cast<Stream*>(outputs[0]);
	ASSERT_NE(stream, nullptr);
	EXPECT_EQ(stream->currentState(), Stream::Running);
	EXPECT_TRUE(log->texts(Log::Error, "").empty());

	// A stream type no robot offers: nothing is made, and the log says why.
	EXPECT_EQ(runAlgorithm(*application, "Robotics.CreateRobotStream", DataList(),
				  {{"robotType", "Franka Emika Panda"}, {"streamType", "7"}}, report),
		1);
	EXPECT_THAT(report, HasSubstr("finished with status 1 (failure)"));
	EXPECT_TRUE(log->contains(Log::Error, "CreateRobotStreamWidget", "Could not create robot stream"));
	EXPECT_TRUE(log->contains(Log::Error, "CreateRobotStreamWidget",
		"The reason: the stream type 7 is not available for \"Franka Emika Panda\" in this build"));

	application->clear();
}

// `--set robotType=… --set streamType=1 --set "Stream Properties/ip=…"`: the robot
// and stream type are applied first, so the block is the chosen robot's, and a
// stream that cannot start fails the run with the reason. Loopback addresses
// only: no Panda answers there, and no UR controller listens on 127.0.0.2.
TEST(HeadlessRun, AnAddressGivenForARealRobotReachesItsStream)
{
	Log::ScopedCapture log(Log::Warning);
	auto application = std::make_unique<HeadlessApplication>();
	PluginLoader loader(application.get());
	ASSERT_TRUE(loader.load(roboticsPluginPath));
	struct Case
	{
		std::string robot;
		std::string address;
		std::string reason;
	};
	const std::vector<Case> cases{
		{"Franka Emika Panda", "127.0.0.1", "Could not connect to the Franka robot at the IP address 127.0.0.1"},
		{"Universal Robots UR5e", "127.0.0.2", "Could not connect to the UR robot at the IP address 127.0.0.2"},
	};
	for (const Case& c : cases)
	{
		std::string report;
		EXPECT_EQ(runAlgorithm(*application, "Robotics.CreateRobotStream", DataList(),
					  {{"robotType", c.robot}, {"streamType", "1"}, {"Stream Properties/ip", c.address}}, report),
			1)
			<< report;
		EXPECT_THAT(report, HasSubstr("(stream closed)")) << c.robot;
		EXPECT_THAT(report, HasSubstr("' did not start: " + c.reason)) << c.robot;
		EXPECT_THAT(report, HasSubstr("Starting stream '")) << c.robot;
	}

	// Not asked to start: the stream waits, closed, and the run succeeds.
	std::string report;
	EXPECT_EQ(
		runAlgorithm(*application, "Robotics.CreateRobotStream", DataList(),
			{{"robotType", "Franka Emika Panda"}, {"streamType", "1"}, {"start", "false"}, {"Stream Properties/ip", "127.0.0.1"}},
			report),
		0)
		<< report;
	EXPECT_THAT(report, HasSubstr("(stream closed)\n"));
	EXPECT_THAT(report, ::testing::Not(HasSubstr("did not start")));

	// The block's keys are the chosen robot's: a key it lacks is named with them.
	EXPECT_EQ(runAlgorithm(*application, "Robotics.CreateRobotStream", DataList(),
				  {{"robotType", "Franka Emika Panda"}, {"streamType", "1"}, {"Stream Properties/port", "1"}}, report),
		2);
	EXPECT_THAT(report, HasSubstr("has no parameter 'Stream Properties/port'; its parameters are: "));
	EXPECT_THAT(report, HasSubstr("Stream Properties/ip"));
	application->clear();
}

// Command lines that must fail, each naming what is wrong.
TEST(HeadlessRun, BadSettingsAreErrorsThatNameTheirKey)
{
	Log::ScopedCapture log(Log::Warning);
	auto application = std::make_unique<HeadlessApplication>();
	PluginLoader loader(application.get());
	ASSERT_TRUE(loader.load(roboticsPluginPath));
	struct Case
	{
		std::string id;
		std::vector<std::pair<std::string, std::string>> settings;
		int exitCode;
		std::string reported;
	};
	const std::vector<Case> cases{
		{"Robotics.CreateRobotStream", {{"robotTyp", "Franka Emika Panda"}}, 2,
			"has no parameter 'robotTyp'; its parameters are: "},
		{"Robotics.CreateRobotStream", {{"streamType", "two"}}, 2,
			"refused a --set value: The value \"two\" of parameter \"streamType\""},
		{"Robotics.RandomTrackingSequence", {{"numberOfPoints", "100000000"}}, 1, "finished with status 1 (failure)"},
		{"Robotics.CreateRobotStream", {{"robotType", "Kuka"}}, 1, "finished with status 1 (failure)"},
	};
	for (const Case& c : cases)
	{
		std::string report;
		EXPECT_EQ(runAlgorithm(*application, c.id, DataList(), c.settings, report), c.exitCode) << report;
		EXPECT_THAT(report, HasSubstr(c.reported));
	}
	EXPECT_EQ(log->countContaining("numberOfPoints 100000000 is more than 1000000"), 1u);
	EXPECT_EQ(log->countContaining("The reason: the robot type \"Kuka\" is unknown (known types: \"Franka Emika Panda\""), 1u);
	application->clear();
}
