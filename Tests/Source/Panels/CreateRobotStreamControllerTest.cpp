/*
 * Drives the panel controller that creates a robot state stream, both directly through a subclass
 * that exposes its protected slots and inside a main window. The tests check how the stream
 * properties block follows the robot type and stream type, with the block first opened coming back
 * when that selection returns. They also check that computing without a robot type creates
 * nothing, that success adds one stream, opens one manage panel and closes the create panel, and
 * that a failed creation keeps the panel open. Log output is captured by a sink added and removed
 * around each action.
 */
#include <gtest/gtest.h>

#include <memory>

#include <QPushButton>

#include "Host/Core/Log.h"
#include "Host/Gui/MainWindow.h"
#include "Source/FrontEnd/CreateRobotStreamAlgorithm.h"
#include "Source/FrontEnd/RobotFactory.h"
#include "Source/Panels/CreateRobotStreamController.h"
#include "Source/Panels/ManageRobotStreamController.h"
#include "Source/Runtime/RobotStateStream.h"
#include "Tests/Source/Panels/StreamPanelFixtures.h"
#include "Tests/TestSupport/ProcessEventsUntil.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;
using Kestrova::Testing::processEventsUntil;

namespace {

// Two registered robot type names; the first test switches between them to see which block each
// selection gets.
const char* const panda = "Franka Emika Panda";
const char* const ur5e = "Universal Robots UR5e";

/// Reports a parameter change as the form does after an edit.
class CreatePanel : public CreateRobotStreamController
{
public:
	using CreateRobotStreamController::CreateRobotStreamController;
	using CreateRobotStreamController::onCompute;
	using CreateRobotStreamController::onParameterChanged;
};

// A user block carrying a marker, so the test can tell whether this exact block comes back.
Properties userBlock(const std::string& marker)
{
	Properties block("Stream Properties");
	block.setParam("marker", marker);
	return block;
}

std::string marker(const CreateRobotStreamAlgorithm& algorithm)
{
	std::string value;
	algorithm.streamProperties().param("marker", value);
	return value;
}

Properties factoryBlock(RobotStreamType type, const std::string& robot)
{
	// An empty block stands in when the factory has none for the type and robot.
	return RobotFactory::instance().streamCreationProperties(type, robot).value_or(Properties());
}

using CreateRobotStreamPanel = Robotics::Testing::StreamPanelTest;

}  // namespace

TEST_F(CreateRobotStreamPanel, StreamPropertiesFollowTheSelectionAndComeBackWithTheFirstOne)
{
	CreateRobotStreamAlgorithm algorithm;
	algorithm.robotType.setValue(panda);
	algorithm.streamType.setValue(RobotStreamType::Simulated);
	algorithm.setStreamProperties(userBlock("as opened"));
	CreatePanel panel(&algorithm);

	// Changing only the start switch must leave the user block untouched.
	algorithm.start.setValue(false);
	panel.onParameterChanged("start");
	EXPECT_EQ(marker(algorithm), "as opened") << "only the start switch changed";

	algorithm.robotType.setValue(ur5e);
	panel.onParameterChanged("robotType");
	EXPECT_EQ(algorithm.streamProperties().name(), "Stream Properties");
	// A new robot type replaces the block with the factory's block for that robot and stream type.
	EXPECT_EQ(algorithm.streamProperties().paramNames(), factoryBlock(RobotStreamType::Simulated, ur5e).paramNames());

	algorithm.streamType.setValue(RobotStreamType::Control);
	panel.onParameterChanged("streamType");
	std::string ip;
	EXPECT_TRUE(algorithm.streamProperties().param("ip", ip)) << "the UR control stream's block has its address";

	// The block kept from the start belongs to the first robot with the simulated type, so this
	// control pair gets the factory's block.
	algorithm.robotType.setValue(panda);
	panel.onParameterChanged("robotType");
	EXPECT_EQ(algorithm.streamProperties().paramNames(), factoryBlock(RobotStreamType::Control, panda).paramNames())
		<< "same robot as at first, other stream type: the factory's block";

	algorithm.streamType.setValue(RobotStreamType::Simulated);
	panel.onParameterChanged("streamType");
	EXPECT_EQ(marker(algorithm), "as opened") << "back at the first selection: the block as it was then";

	// A block edited after the first selection survives another start change.
	algorithm.setStreamProperties(userBlock("edited later"));
	algorithm.start.setValue(true);
	panel.onParameterChanged("start");
	EXPECT_EQ(marker(algorithm), "edited later");

	// For a type the factory does not know, the block keeps its name but holds no parameters.
	algorithm.robotType.setValue("No Such Robot");
	panel.onParameterChanged("robotType");
	EXPECT_EQ(algorithm.streamProperties().name(), "Stream Properties");
	EXPECT_TRUE(algorithm.streamProperties().paramNames().empty());
}

TEST_F(CreateRobotStreamPanel, WithoutRobotTypeNothingIsCreated)
{
	MainWindow window;
	auto* algorithm = new CreateRobotStreamAlgorithm();
	algorithm->robotType.setValue("");
	// The algorithm is passed as a raw pointer created with new and is not deleted by the test.
	ASSERT_TRUE(window.openAlgorithm(algorithm));
	auto* panel = window.findChild<CreateRobotStreamController*>();
	ASSERT_NE(panel, nullptr);

	auto log = std::make_shared<Log::CaptureSink>();
	Log::addSink(log);
	// The click goes through the panel's real compute button, not a direct slot call.
	panel->computeButton()->click();
	processEvents();
	Log::removeSink(log);

	EXPECT_TRUE(log->contains(Log::Warning, "", "Select a valid robot type."));
	// The warning is logged, the algorithm never runs, and the panel stays the only one open.
	EXPECT_EQ(algorithm->status(), Algorithm::Unknown) << "not computed";
	EXPECT_FALSE(panel->closeRequested());
	EXPECT_EQ(window.dataModel().size(), 0u);
	EXPECT_EQ(window.openPanelCount(), 1);
}

TEST_F(CreateRobotStreamPanel, CreatingLeavesOneStreamAndOneManagePanelAndClosesTheCreatePanel)
{
	MainWindow window;
	auto* algorithm = new CreateRobotStreamAlgorithm();
	algorithm->robotType.setValue(panda);
	algorithm->streamType.setValue(RobotStreamType::Simulated);
	ASSERT_TRUE(window.openAlgorithm(algorithm));
	auto* panel = window.findChild<CreateRobotStreamController*>();
	ASSERT_NE(panel, nullptr);

	panel->computeButton()->click();
	// The create panel asks to be closed from inside its click: the window closes it once the click has returned.
	EXPECT_TRUE(processEventsUntil([&] { return window.findChildren<CreateRobotStreamController*>().empty(); }, guiWorkTimeout));

	// Exactly one stream is added, of the chosen robot type.
	ASSERT_EQ(window.dataModel().size(), 1u);
	auto* stream = dynamic_cast<RobotStateStream*>(window.dataModel().all()[0]);
	ASSERT_NE(stream, nullptr);
	EXPECT_EQ(stream->robotType(), panda);
	EXPECT_EQ(window.findChildren<CreateRobotStreamController*>().size(), 0);
	ASSERT_EQ(window.findChildren<ManageRobotStreamController*>().size(), 1);
	EXPECT_EQ(window.openPanelCount(), 1);
}

TEST_F(CreateRobotStreamPanel, AFailedCreationKeepsThePanelOpenAndAddsNothing)
{
	MainWindow window;
	CreateRobotStreamAlgorithm algorithm;
	// A type that passes the panel's check but that no blueprint knows (the
	// form would only offer registered ones).
	algorithm.robotType.setValue("No Such Robot");
	// Built directly rather than through openAlgorithm, so the test can call the protected compute
	// slot itself.
	CreatePanel panel(&algorithm);
	panel.setApplicationController(&window);

	auto log = std::make_shared<Log::CaptureSink>();
	Log::addSink(log);
	panel.onCompute();
	// Events are processed so any queued work from the failed creation completes before the
	// checks.
	processEvents(20);
	Log::removeSink(log);

	// The failure is logged under the widget's category, and no stream or manage panel appears.
	EXPECT_TRUE(log->contains(Log::Error, "CreateRobotStreamWidget", "Could not create robot stream"));
	EXPECT_EQ(window.dataModel().size(), 0u);
	EXPECT_FALSE(panel.closeRequested());
	EXPECT_EQ(window.findChildren<ManageRobotStreamController*>().size(), 0);
}
