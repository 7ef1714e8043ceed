/*
 * Drives a shown MainWindow the way a user would: it triggers Algorithms-menu entries by their
 * titles, sets the selection, and clicks the compute buttons of the panels that open. It then
 * checks the data model, the data list, the log view, the status bar and the panels' labels. The
 * fixture makes the window only when the base setup did not skip the test, and fills the algorithm
 * menu first so that choose can find its entries. Work that finishes on other threads or through
 * posted events is awaited with processEventsUntil, up to guiWorkTimeout, not for a fixed time.
 * Screenshots are taken only when the support code asks for them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>

#include "Host/Core/Log.h"
#include "Host/Data/TrackingSequence.h"
#include "Host/Gui/DefaultAlgorithmController.h"
#include "Host/Gui/DisplayWidgetMulti.h"
#include "Host/Gui/LiveHandEyeControllers.h"
#include "Host/Gui/LogView.h"
#include "Host/Gui/MainWindow.h"
#include "Host/Render/ImageView3D.h"
#include "Source/ControlPanels/RobotMotionSubcontroller.h"
#include "Source/FrontEnd/CreateRobotStreamAlgorithm.h"
#include "Source/FrontEnd/RobotFactory.h"
#include "Source/Panels/CreateRobotStreamController.h"
#include "Source/Panels/ManageRobotStreamController.h"
#include "Source/Runtime/RobotStateStream.h"
#include "Source/Tracking/Keyboard/KeyboardTrackingStream.h"
#include "Source/Tracking/RobotTrackingStream.h"
#include "Source/Tracking/RobotUSTrackingStream.h"
#include "Tests/Source/Panels/StreamPanelFixtures.h"
#include "Tests/Source/Visualization/PanelTestSupport.h"
#include "Tests/TestSupport/ProcessEventsUntil.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;
using Kestrova::Testing::processEventsUntil;

namespace {

/// The window as a user drives it: through its menus, its panels' buttons and
/// its data list, with its log shown and the console muted.
class MainWindowRoads : public Robotics::Testing::StreamPanelTest
{
protected:
	void SetUp() override
	{
		StreamPanelTest::SetUp();
		// A skipped test gets no window; the reset in TearDown then acts on an empty pointer.
		if (IsSkipped())
			return;
		window = std::make_unique<MainWindow>();
		// The menu is filled here because choose searches only the actions the menu bar already
		// holds.
		window->updateAlgorithmMenu();
		window->show();
	}

	void TearDown() override { window.reset(); }

	/// Triggers an entry of the Algorithms menu; false when there is none.
	bool choose(const QString& category, const QString& entry)
	{
		// Every QMenu under the menu bar is searched, matching the menu title and then the action
		// text exactly, and the first match is triggered at once.
		for (QMenu* menu : window->menuBar()->findChildren<QMenu*>())
			if (menu->title() == category)
				for (QAction* action : menu->actions())
					if (action->text() == entry)
					{
						action->trigger();
						return true;
					}
		return false;
	}

	/// The open generic panel of the algorithm with the full id.
	DefaultAlgorithmController* genericPanel(const std::string& fullId) const
	{
		// Panels without an algorithm are passed over, and the first panel whose algorithm id
		// matches is returned.
		for (auto* panel : window->findChildren<DefaultAlgorithmController*>())
			if (panel->algorithm() && panel->algorithm()->id() == fullId)
				return panel;
		return nullptr;
	}

	template <typename T>
	std::vector<T*> dataOfType() const
	{
		return window->dataModel().all().get<T>();
	}

	bool logShows(int level, const std::string& fragment) const
	{
		const LogView* view = window->logView();
		// A row matches only when both its level and the fragment agree, so the same text at
		// another level does not count.
		for (int row = 0; row < view->rowCount(); ++row)
			if (view->level(row) == level && view->text(row).toStdString().find(fragment) != std::string::npos)
				return true;
		return false;
	}

	/// Creates a simulated Panda through the create panel and waits for its manage panel.
	RobotStateStream* createSimulatedPanda()
	{
		// The create panel is computed with its defaults. Null is returned when any step fails or
		// when the data holds anything other than exactly one RobotStateStream.
		if (!choose("Robotics", "Create Robot Stream"))
			return nullptr;
		auto* create = window->findChild<CreateRobotStreamController*>();
		if (!create)
			return nullptr;
		create->computeButton()->click();
		// The manage panel's appearance is what marks the new stream as handed on.
		processEventsUntil([&] { return window->findChild<ManageRobotStreamController*>() != nullptr; }, guiWorkTimeout);
		const auto streams = dataOfType<RobotStateStream>();
		return streams.size() == 1 ? streams[0] : nullptr;
	}

	/// The window's picture with its 3D view, once the robot's meshes had time to arrive.
	void saveScreenshot(const std::string& name)
	{
		if (!Robotics::Testing::screenshotsWanted())
			return;
		processEvents(3000);
		QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
		QPainter painter(&image);
		DisplayWidgetMulti* display = window->display();
		// Each visible 3D view's framebuffer is painted over its place in the grabbed picture.
		for (int i = 0; display && i < display->view3DCount(); ++i)
			if (ImageView3D* view = display->view3D(i); view && view->isVisible())
				painter.drawImage(QRect(view->mapTo(window.get(), QPoint(0, 0)), view->size()), view->grabFramebuffer());
		painter.end();
		Robotics::Testing::saveScreenshot(image, name);
	}

	// Captures log messages from Info level up for the whole test; a later test counts parse
	// failures in it.
	Log::ScopedCapture quiet{Log::Info};
	std::unique_ptr<MainWindow> window;
};

}  // namespace

TEST_F(MainWindowRoads, ARobotTrackingStreamMadeFromASimulatedPandaFeedsAHandEyeCalibration)
{
	RobotStateStream* panda = createSimulatedPanda();
	ASSERT_NE(panda, nullptr);

	// Nothing selected: the menu entry says what it needs instead of opening.
	window->setSelection(DataList());
	ASSERT_TRUE(choose("Robotics", "Create Robot Tracking Stream"));
	EXPECT_EQ(genericPanel("Robotics.CreateRobotTrackingStream"), nullptr);
	EXPECT_TRUE(processEventsUntil([&] { return logShows(Log::Warning, "it needs exactly one robot stream"); }, guiWorkTimeout));

	window->setSelection(DataList(panda));
	ASSERT_TRUE(choose("Robotics", "Create Robot Tracking Stream"));
	DefaultAlgorithmController* trackingPanel = genericPanel("Robotics.CreateRobotTrackingStream");
	ASSERT_NE(trackingPanel, nullptr);
	ASSERT_FALSE(trackingPanel->computeButton()->isHidden());
	trackingPanel->computeButton()->click();
	// The count is checked straight after the click, so the compute adds the stream before the
	// click returns.
	ASSERT_EQ(dataOfType<RobotTrackingStream>().size(), 1u);
	RobotTrackingStream* tracking = dataOfType<RobotTrackingStream>()[0];
	EXPECT_EQ(tracking->name(), "Robot Tracking Stream");
	EXPECT_EQ(trackingPanel->resultLabel()->text(), "Added to the data: \"Robot Tracking Stream\".");
	auto* dataList = window->findChild<QListWidget*>();
	// The data list updates later than the data model, so the test waits for its two rows: the
	// Panda and the new stream.
	ASSERT_TRUE(processEventsUntil([&] { return dataList->count() == 2; }, guiWorkTimeout));
	EXPECT_EQ(dataList->item(1)->text(), "Robot Tracking Stream");
	saveScreenshot("main-window-robot-tracking-stream");

	// Used: with a second tracking stream of the same robot it feeds a hand-eye calibration.
	window->setSelection(DataList(panda));
	ASSERT_TRUE(choose("Robotics", "Create Robot US Tracking Stream"));
	ASSERT_NE(genericPanel("Robotics.CreateRobotUSTrackingStream"), nullptr);
	genericPanel("Robotics.CreateRobotUSTrackingStream")->computeButton()->click();
	ASSERT_EQ(dataOfType<RobotUSTrackingStream>().size(), 1u);
	// The calibration is opened on the two tracking streams of the one Panda, selected together.
	DataList pair;
	pair.add(tracking);
	pair.add(dataOfType<RobotUSTrackingStream>()[0]);
	window->setSelection(pair);
	ASSERT_TRUE(choose("Robotics", "Hand-eye Calibration"));
	auto* calibration = window->findChild<LiveHandEyeCalibrationController*>();
	ASSERT_NE(calibration, nullptr);
	// The simulated robot publishes its state all the time; both streams pass it on.
	EXPECT_TRUE(processEventsUntil(
		[&] {
			// Each poll clicks record again until the sample count moves away from zero, because a
			// pose pair can only be recorded once states flow through both streams.
			calibration->recordButton()->click();
			return calibration->samplesLabel()->text() != "0 pose pair(s)";
		},
		guiWorkTimeout))
		<< calibration->samplesLabel()->text().toStdString();
}

TEST_F(MainWindowRoads, ATrackingSequenceIsMadeThenInterpolated)
{
	// Nothing is selected yet, so the interpolator refuses and logs what it needs.
	ASSERT_TRUE(choose("Robotics", "TrackingSequence Interpolator"));
	EXPECT_TRUE(
		processEventsUntil([&] { return logShows(Log::Warning, "it needs exactly one tracking sequence"); }, guiWorkTimeout));

	ASSERT_TRUE(choose("Robotics", "Random TrackingSequence"));
	DefaultAlgorithmController* randomPanel = genericPanel("Robotics.RandomTrackingSequence");
	ASSERT_NE(randomPanel, nullptr);
	ASSERT_FALSE(randomPanel->computeButton()->isHidden()) << "the generic panel computes";
	// The count editor is a QLineEdit, so the value is typed as text.
	auto* count = qobject_cast<QLineEdit*>(randomPanel->editor("numberOfPoints"));
	ASSERT_NE(count, nullptr);
	count->setText("3");
	// The random poses come from std::rand: from a fixed seed they are the same in every run.
	std::srand(7);
	randomPanel->computeButton()->click();
	const auto sequences = dataOfType<TrackingSequence>();
	ASSERT_EQ(sequences.size(), 1u);
	EXPECT_EQ(sequences[0]->name(), "Random TrackingSequence");
	EXPECT_EQ(sequences[0]->size(), 3u);

	window->setSelection(DataList(sequences[0]));
	ASSERT_TRUE(choose("Robotics", "TrackingSequence Interpolator"));
	DefaultAlgorithmController* interpolatorPanel = genericPanel("Robotics.TrackingSequenceInterpolator");
	ASSERT_NE(interpolatorPanel, nullptr);
	auto* method = qobject_cast<QComboBox*>(interpolatorPanel->editor("interpolationMethod"));
	ASSERT_NE(method, nullptr);
	// The method is chosen by its text in the combo box.
	method->setCurrentText("BSpline");
	interpolatorPanel->computeButton()->click();
	const auto afterwards = dataOfType<TrackingSequence>();
	ASSERT_EQ(afterwards.size(), 2u) << interpolatorPanel->resultLabel()->text().toStdString();
	EXPECT_EQ(afterwards[1]->name(), "TrackingSequence Interpolator");
	// Three poses give a parameter interval of length 4, sampled every 0.01.
	EXPECT_EQ(afterwards[1]->size(), 401u);
	EXPECT_EQ(interpolatorPanel->resultLabel()->text(), "Added to the data: \"TrackingSequence Interpolator\".");
}

TEST_F(MainWindowRoads, APandaThatDoesNotAnswerShowsWhyInItsPanelAndInTheLog)
{
	// No robot serves these addresses: an empty one and the loopback address.
	for (const std::string address : {"", "127.0.0.1"})
	{
		SCOPED_TRACE("address \"" + address + "\"");
		// Each address gets a new window that replaces the fixture's window, so the two runs share
		// no data.
		window = std::make_unique<MainWindow>();
		window->show();
		auto* algorithm = new CreateRobotStreamAlgorithm();
		algorithm->robotType.setValue("Franka Emika Panda");
		algorithm->streamType.setValue(RobotStreamType::Control);
		// The factory's creation properties are used when there are any; otherwise an empty block
		// named "Stream Properties" is used. Only "ip" is overwritten.
		Properties block = RobotFactory::instance()
							   .streamCreationProperties(RobotStreamType::Control, "Franka Emika Panda")
							   .value_or(Properties("Stream Properties"));
		block.setParam("ip", address);
		algorithm->setStreamProperties(block);
		ASSERT_TRUE(window->openAlgorithm(algorithm));
		window->findChild<CreateRobotStreamController*>()->computeButton()->click();

		// The stream was made and handed on; its start fails on its own thread.
		ManageRobotStreamController* manage = nullptr;
		const std::string reason = "Could not connect to the Franka robot at the IP address " + address;
		// The manage panel's failure label becoming visible is the sign that the start failed on
		// the stream's thread.
		ASSERT_TRUE(processEventsUntil(
			[&] {
				manage = window->findChild<ManageRobotStreamController*>();
				return manage && manage->failureLabel()->isVisible();
			},
			guiWorkTimeout));
		// The stream stays in the data after its start fails.
		EXPECT_EQ(window->dataModel().size(), 1u);
		EXPECT_EQ(manage->failureLabel()->text().toStdString(), "Starting stream 'Franka Control Stream' failed: " + reason);
		EXPECT_TRUE(processEventsUntil([&] { return logShows(Log::Error, reason); }, guiWorkTimeout));
		EXPECT_TRUE(window->statusBar()->currentMessage().startsWith("Error"));
		// Only the loopback run is saved as a picture.
		if (!address.empty())
			saveScreenshot("main-window-failed-connection");
	}
}

TEST_F(MainWindowRoads, ARefusedGoIsExplainedInTheLog)
{
	ASSERT_NE(createSimulatedPanda(), nullptr);
	auto* motion = window->findChild<RobotMotionSubcontroller*>();
	ASSERT_NE(motion, nullptr);
	auto* go = motion->findChild<QPushButton*>("pushButton_execute");
	// Go is clicked only once it is enabled, which the test waits for.
	ASSERT_TRUE(processEventsUntil([&] { return go->isEnabled(); }, guiWorkTimeout));
	// A Cartesian speed of 0 is what makes the motion panel refuse the go.
	motion->findChild<QDoubleSpinBox*>("doubleSpinBox_cart_speed_mmPerSec")->setValue(0.0);
	go->click();
	const std::string refusal =
		"The speeds and accelerations on the \"Cartesian\" tab must be greater than 0; no motion was started.";
	EXPECT_TRUE(processEventsUntil([&] { return logShows(Log::Error, refusal); }, guiWorkTimeout));
	EXPECT_TRUE(window->statusBar()->currentMessage().contains("must be greater than 0"));
	saveScreenshot("main-window-refused-go");
}

TEST_F(MainWindowRoads, AKeyboardTrackingStreamWithItsDefaultKeysJoinsTheDataQuietly)
{
	ASSERT_TRUE(choose("IO", "Keyboard Tracking Stream"));
	DefaultAlgorithmController* panel = genericPanel("Robotics.Kestrova.IO.KeyboardTrackingStream");
	ASSERT_NE(panel, nullptr);
	panel->computeButton()->click();
	const auto streams = dataOfType<KeyboardTrackingStream>();
	ASSERT_EQ(streams.size(), 1u);
	EXPECT_EQ(panel->resultLabel()->text(), "Added to the data: \"Keyboard Tracking Stream\".");
	// The default key bindings parse without a failure message in the fixture's capture.
	EXPECT_EQ(quiet->countContaining("Failed to parse key combination"), 0u);
	Properties bindings;
	streams[0]->configuration(&bindings);
	std::string key;
	// The binding for T_YPlus is read back from the stream's configuration.
	bindings.param(KeyboardTrackingStream::T_YPlus, key);
	EXPECT_EQ(key, "W") << "the default layout";
}
