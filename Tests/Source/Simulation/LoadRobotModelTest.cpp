/*
 * Checks that LoadRobotModelAlgorithm turns a URDF and SRDF pair from a folder into a started
 * simulated control stream. It also checks that a missing or unparsable file ends in an error
 * status, a single logged error and no output. Each test makes a Folder, which writes good and
 * cut-short descriptions into a temporary directory. It then fills the algorithm's name, folder
 * and file fields before calling compute.
 */
#include <gtest/gtest.h>

#include "Host/Core/Log.h"
#include "Source/Control/Simulation/CustomModelFakeRobotControlStream.h"
#include "Source/FrontEnd/LoadRobotModelAlgorithm.h"
#include "Tests/Source/RobotModel/ModelFixtures.h"
#include "Tests/Source/Simulation/SimulationFixtures.h"
#include "Tests/TestSupport/TemporaryDirectory.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;
using namespace Kestrova::Robotics::Testing;

namespace {

// Declares the chain group "arm" from base to tip for the customUrdf description, which comes from
// the included model fixtures.
const std::string customSrdf = R"(<?xml version="1.0"?>
<robot name="custom">
  <group name="arm"><chain base_link="base" tip_link="tip"/></group>
</robot>
)";

// Folder owns the temporary directory, so the written files exist for as long as the test holds
// the Folder.
struct Folder
{
	Folder()
	{
		directory.write("custom.urdf", customUrdf);
		directory.write("custom.srdf", customSrdf);
		// The broken files exist but stop in the middle of an element. This keeps the
		// parse-failure message apart from the missing-file one.
		directory.write("broken.urdf", "<robot name=\"broken\"><link name=");
		directory.write("broken.srdf", "<robot");
	}

	// The file fields are relative, and the expected messages show each one joined to the folder
	// path.
	void fill(LoadRobotModelAlgorithm& algorithm, const std::string& urdf, const std::string& srdf) const
	{
		algorithm.name.setValue("Custom");
		algorithm.prefix.setValue(directory.path().toString());
		algorithm.urdf.setValue(urdf);
		algorithm.srdf.setValue(srdf);
	}

	Kestrova::Testing::TemporaryDirectory directory;
};

}  // namespace

TEST(LoadRobotModel, RunsTheDescriptionAsAStartedSimulatedRobot)
{
	Folder folder;
	LoadRobotModelAlgorithm algorithm;
	EXPECT_EQ(algorithm.prefix.label(), "Description folder");
	EXPECT_EQ(algorithm.urdf.label(), "URDF Relative Filepath");
	folder.fill(algorithm, "custom.urdf", "custom.srdf");
	algorithm.compute();
	ASSERT_EQ(algorithm.status(), Algorithm::Success);
	auto output = algorithm.takeOutput();
	auto stream = output.extractFirst<CustomModelFakeRobotControlStream>();
	ASSERT_TRUE(stream);
	// A second takeOutput comes back empty, so the first call moved the stream out of the
	// algorithm.
	EXPECT_TRUE(algorithm.takeOutput().empty());
	EXPECT_EQ(stream->name(), "Custom Control Stream");
	EXPECT_EQ(stream->robotType(), "Custom");
	EXPECT_EQ(stream->urdf.value(), "custom.urdf");
	ASSERT_TRUE(stream->robotModel());
	EXPECT_EQ(stream->jointPositions().size(), 2);
	// The stream starts on its own thread, so the test polls until it reports Running instead of
	// checking once.
	EXPECT_TRUE(eventually([&] { return stream->currentState() == Stream::Running; }));
	EXPECT_TRUE(stream->lastRobotState());
}

TEST(LoadRobotModel, MissingOrMalformedDescriptionsAreReportedWithoutAStream)
{
	Folder folder;
	const std::string path = folder.directory.path().toString();
	struct Case
	{
		std::string urdf;
		std::string srdf;
		std::string category;
		std::string message;
	};
	// Both files are missing in the first case, yet only the URDF message is expected, so the URDF
	// is checked first. Parse failures carry the parser's detail after the fixed prefix, so only
	// that prefix is compared.
	const std::vector<Case> cases{
		{"missing.urdf", "missing.srdf", "",
			"URDF file does not exist: " + (folder.directory.path() / "missing.urdf").toString()},
		{"custom.urdf", "missing.srdf", "", "SRDF file does not exist: " + (folder.directory.path() / "missing.srdf").toString()},
		{"broken.urdf", "custom.srdf", "LoadRobotModelAlgorithm", "Could not load the robot description: "},
		{"custom.urdf", "broken.srdf", "LoadRobotModelAlgorithm", "Could not load the robot description: "},
	};
	for (const auto& c : cases)
	{
		// A fresh capture for each case, so each case counts only its own errors.
		Log::ScopedCapture log;
		LoadRobotModelAlgorithm algorithm;
		folder.fill(algorithm, c.urdf, c.srdf);
		algorithm.compute();
		EXPECT_EQ(algorithm.status(), Algorithm::Error) << c.urdf << " " << c.srdf;
		EXPECT_TRUE(algorithm.takeOutput().empty());
		const auto errors = log->texts(Log::Error, c.category);
		// An assertion stops the case here, because reading errors[0] needs at least one entry.
		ASSERT_EQ(errors.size(), 1u) << c.urdf << " " << c.srdf;
		EXPECT_EQ(errors[0].substr(0, c.message.size()), c.message);
	}
}
