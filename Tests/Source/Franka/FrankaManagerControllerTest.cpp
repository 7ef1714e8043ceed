#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>
#include <thread>

#include "Host/Algorithms/AlgorithmFactory.h"
#include "Host/Algorithms/FactoryRegistry.h"
#include "Host/Core/Log.h"
#include "Host/Gui/QtMainThreadDispatcher.h"
#include "Host/Plugin/ApplicationController.h"
#include "Host/Threading/RunOnMainThread.h"
#include "Source/Franka/FrankaManagerAlgorithm.h"
#include "Source/FrontEnd/CreateRobotStreamAlgorithm.h"
#include "Source/Panels/FrankaManagerController.h"
#include "Tests/Source/Franka/FakeFrankaWebInterface.h"
#include "Tests/TestSupport/ProcessEventsUntil.h"
#include "Tests/TestSupport/QtApplication.h"
#include "Tests/TestSupport/ScopedSettingsDirectory.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;
using Kestrova::Testing::FakeFrankaWebInterface;
using Kestrova::Testing::HttpReply;
using Kestrova::Testing::processEventsUntil;

namespace {

/// The main window's part that the panel uses: it records the algorithm it is asked to open.
class RecordingApplication : public ApplicationController
{
public:
	DataModel& dataModel() override { return m_dataModel; }
	bool openAlgorithm(Algorithm* algorithm, int flags) override
	{
		++openCalls;
		lastFlags = flags;
		if (!accept)
			return false;
		opened.reset(algorithm);
		return true;
	}

	std::unique_ptr<Algorithm> opened;
	int openCalls = 0;
	int lastFlags = -1;
	bool accept = true;

private:
	DataModel m_dataModel;
};

/// Offers "Robotics.CreateRobotStream" as the plug-in's factory does.
class CreateStreamFactory : public AlgorithmFactory
{
public:
	CreateStreamFactory()
		: AlgorithmFactory("Robotics", true)
	{
		Descriptor descriptor;
		descriptor.id = "Robotics.CreateRobotStream";
		descriptor.title = "Robotics;Create Robot Stream";
		descriptor.create = [](const DataList&) { return std::make_unique<CreateRobotStreamAlgorithm>(); };
		descriptor.compatible = [](const DataList& inputs) { return inputs.empty(); };
		registerDescriptor(std::move(descriptor));
		FactoryRegistry::get().addAlgorithmFactory(this);
	}
	~CreateStreamFactory() override { FactoryRegistry::get().removeAlgorithmFactory(this); }
};

class FrankaManagerControllerTest : public ::testing::Test
{
protected:
	FrankaManagerControllerTest()
	{
		Testing::qtApplication();
		QtHelpers::installQtMainThreadDispatcher();
		manager.robotIp.setValue(robot.address());
	}
	~FrankaManagerControllerTest() override { QtHelpers::setMainThreadDispatcher({}); }

	std::unique_ptr<FrankaManagerController> makePanel()
	{
		auto panel = std::make_unique<FrankaManagerController>(&manager);
		panel->setApplicationController(&application);
		panel->init();
		return panel;
	}

	/// Connect, Unlock and Activate FCI checked; Home Gripper, Shutdown and Create Stream enabled.
	static std::vector<bool> shown(const FrankaManagerController& panel)
	{
		return {panel.button("Connect")->isChecked(), panel.button("Unlock")->isChecked(),
			panel.button("Activate FCI")->isChecked(), panel.button("Home Gripper")->isEnabled(),
			panel.button("Shutdown")->isEnabled(), panel.button("Create Stream")->isEnabled()};
	}

	Testing::ScopedSettingsDirectory settings;
	FakeFrankaWebInterface robot;
	Log::ScopedCapture log{Log::Warning};
	RecordingApplication application;
	FrankaManagerAlgorithm manager{"admin", "franka123"};
};

TEST_F(FrankaManagerControllerTest, BuildsSixButtonsAndAMaskedPasswordField)
{
	auto panel = makePanel();
	EXPECT_TRUE(panel->computeButton()->isHidden());
	std::vector<std::string> labels;
	auto* layout = qobject_cast<QVBoxLayout*>(panel->layout());
	ASSERT_NE(layout, nullptr);
	for (int i = 0; i < layout->count(); ++i)
		if (auto* button = qobject_cast<QPushButton*>(layout->itemAt(i)->widget()); button && button != panel->computeButton())
			labels.push_back(button->text().toStdString());
	EXPECT_EQ(
		labels, (std::vector<std::string>{"Connect", "Unlock", "Activate FCI", "Home Gripper", "Shutdown", "Create Stream"}));
	for (const char* togglable : {"Connect", "Unlock", "Activate FCI"})
		EXPECT_TRUE(panel->button(togglable)->isCheckable()) << togglable;

	// The password is typed masked, goes to the algorithm, and has no clear-text editor.
	ASSERT_NE(panel->passwordField(), nullptr);
	EXPECT_EQ(panel->passwordField()->echoMode(), QLineEdit::Password);
	EXPECT_EQ(panel->editor("password"), nullptr);
	panel->passwordField()->setText("typed");
	EXPECT_EQ(manager.password.value(), "typed");
	// Edits of the shown parameters reach the algorithm although compute is hidden.
	auto* address = qobject_cast<QLineEdit*>(panel->editor("robotIp"));
	ASSERT_NE(address, nullptr);
	address->setText("172.16.0.7");
	Q_EMIT address->editingFinished();
	EXPECT_EQ(manager.robotIp.value(), "172.16.0.7");
	EXPECT_EQ(manager.password.value(), "typed");
}

TEST_F(FrankaManagerControllerTest, PollShowsTheRobotsStateOnTheButtonsWithoutActing)
{
	auto panel = makePanel();
	// Not connected: the first poll leaves everything unchecked, the robot buttons disabled.
	ASSERT_TRUE(processEventsUntil([&] { return !panel->button("Home Gripper")->isEnabled(); }));
	EXPECT_EQ(shown(*panel), (std::vector<bool>{false, false, false, false, false, false}));

	ASSERT_TRUE(manager.connect());
	robot.clearRequests();
	EXPECT_TRUE(processEventsUntil([&] { return panel->button("Connect")->isChecked(); }));
	EXPECT_EQ(shown(*panel), (std::vector<bool>{true, false, false, true, true, false}));
	EXPECT_EQ(panel->button("Connect")->text().toStdString(), "Disconnect");

	robot.setBrakesOpen(true);
	robot.setFciActive(true);
	EXPECT_TRUE(processEventsUntil([&] { return panel->button("Create Stream")->isEnabled(); }));
	EXPECT_EQ(shown(*panel), (std::vector<bool>{true, true, true, true, true, true}));
	EXPECT_EQ(panel->button("Unlock")->text().toStdString(), "Lock");
	// The poll only reads: nothing but state queries went to the robot.
	for (const auto& request : robot.requests())
		EXPECT_EQ(request.method, "GET") << request.target;

	manager.disconnect();
	EXPECT_TRUE(processEventsUntil([&] { return !panel->button("Connect")->isChecked(); }));
	EXPECT_EQ(shown(*panel), (std::vector<bool>{false, false, false, false, false, false}));
}

TEST_F(FrankaManagerControllerTest, FailedConnectIsUndoneByTheNextPoll)
{
	manager.password.setValue("");
	auto panel = makePanel();
	panel->button("Connect")->click();
	EXPECT_TRUE(panel->button("Connect")->isChecked());
	EXPECT_TRUE(log->contains(Log::Error, "FrankaManagerAlgorithm", "Username or password is empty, can't login"));
	EXPECT_TRUE(processEventsUntil([&] { return !panel->button("Connect")->isChecked(); }));

	// The same button connects once the password is typed.
	panel->passwordField()->setText("franka123");
	panel->button("Connect")->click();
	EXPECT_TRUE(manager.isConnected());
}

TEST_F(FrankaManagerControllerTest, CreateStreamOpensTheCreationPanelPresetForThisRobot)
{
	CreateStreamFactory factory;
	auto panel = makePanel();
	manager.robotIp.setValue("172.16.0.3");
	panel->button("Create Stream")->setEnabled(true);
	panel->button("Create Stream")->click();

	ASSERT_EQ(application.openCalls, 1);
	EXPECT_EQ(application.lastFlags, 0);
	auto* creator = dynamic_cast<CreateRobotStreamAlgorithm*>(application.opened.get());
	ASSERT_NE(creator, nullptr);
	EXPECT_EQ(creator->streamType.value(), RobotStreamType::Control);
	EXPECT_EQ(creator->robotType.value(), "Franka Emika Panda");
	std::string ip, label;
	EXPECT_TRUE(creator->streamProperties().param("ip", ip));
	EXPECT_EQ(ip, "172.16.0.3");
	EXPECT_TRUE(creator->streamProperties().paramAttribute("ip", "label", label));
	EXPECT_EQ(label, "Robot IP address");

	// A main window that does not take the algorithm: it is destroyed, nothing leaks or breaks.
	application.accept = false;
	panel->createStream();
	EXPECT_EQ(application.openCalls, 2);
}

/// Closing the panel while its poll waits for a robot that stopped answering
/// takes a moment only: the poll's request is given up.
TEST_F(FrankaManagerControllerTest, ClosingThePanelWhileTheRobotIsSilentTakesAMomentOnly)
{
	ASSERT_TRUE(manager.connect());
	auto panel = makePanel();
	// Counted before the reply changes: a request that came between the change and a clearing of the
	// list would be held back unseen, and the poll would send no other for a minute.
	const size_t asked = robot.requests("GET /admin/api/control-token").size();
	robot.setReply("GET /admin/api/control-token", HttpReply{200, "{}", std::chrono::seconds(60)});
	ASSERT_TRUE(processEventsUntil([&] { return robot.requests("GET /admin/api/control-token").size() > asked; }));
	const auto start = std::chrono::steady_clock::now();
	panel.reset();
	// The poll is asked to stop and leaves its request within about 10 ms; the rest is slack for a loaded machine.
	EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST_F(FrankaManagerControllerTest, UpdatesPostedBeforeThePanelWentAwayDoNothing)
{
	auto panel = makePanel();
	ASSERT_TRUE(manager.connect());
	// Let the poll post a few updates, then destroy the panel before they run.
	std::this_thread::sleep_for(std::chrono::milliseconds(500));
	panel.reset();
	QCoreApplication::processEvents();
	QCoreApplication::processEvents();
	EXPECT_TRUE(manager.isConnected());

	// setCheckedSilent runs no action and accepts null.
	setCheckedSilent(nullptr, true);
	int toggles = 0;
	QPushButton button;
	button.setCheckable(true);
	QObject::connect(&button, &QPushButton::toggled, [&] { ++toggles; });
	setCheckedSilent(&button, true);
	EXPECT_TRUE(button.isChecked());
	EXPECT_EQ(toggles, 0);
}

}  // namespace
