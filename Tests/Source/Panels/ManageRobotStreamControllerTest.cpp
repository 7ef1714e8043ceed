/*
 * Tests ManageRobotStreamController. It checks which group boxes the panel places, and in what
 * order, for each switch of ManageRobotStreamAlgorithm and each kind of stream, and how the two
 * show-state check boxes hide and show boxes. It also covers a null stream, a stream without a
 * robot instance, and which inputs createCompatible accepts. Further cases check that motion
 * signals from other threads enable and disable the goal, that closing the tab drops the panel's
 * listeners, and that an idle robot draws no frames. Each case opens the algorithm in a MainWindow
 * and finds the panel by type. Any stream must outlive the window that shows it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLayout>
#include <QTabWidget>

#include "Host/Core/Log.h"
#include "Host/Gui/DisplayWidgetMulti.h"
#include "Host/Gui/ExpandableGroupBox.h"
#include "Host/Gui/MainWindow.h"
#include "Host/Render/ImageView3D.h"
#include "Source/ControlPanels/RobotGoalSubcontroller.h"
#include "Source/ControlPanels/RobotMotionSubcontroller.h"
#include "Source/FrontEnd/ManageRobotStreamAlgorithm.h"
#include "Source/Panels/ManageRobotStreamController.h"
#include "Tests/Source/Panels/StreamPanelFixtures.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;
using Robotics::Testing::PandaStateStream;
using Robotics::Testing::simulatedStream;

namespace {

/// The titles of the boxes placed in the panel and not hidden, top to bottom.
std::vector<std::string> placedBoxes(const QWidget& panel)
{
	// Only the panel's direct layout items are read, so group boxes nested inside other widgets
	// are not listed.
	std::vector<std::string> titles;
	QLayout* layout = panel.layout();
	for (int i = 0; layout && i < layout->count(); ++i)
		if (auto* box = qobject_cast<QGroupBox*>(layout->itemAt(i)->widget()); box && !box->isHidden())
			titles.push_back(box->title().toStdString());
	return titles;
}

// Searches the whole panel but keeps only the two show-state check boxes, each marked " [x]" or "
// [ ]" for its checked state.
std::vector<std::string> checkBoxes(const QWidget& panel)
{
	std::vector<std::string> texts;
	for (auto* box : panel.findChildren<QCheckBox*>(QString(), Qt::FindChildrenRecursively))
		if (box->text() == "Show Current State" || box->text() == "Show Goal State")
			texts.push_back(box->text().toStdString() + (box->isChecked() ? " [x]" : " [ ]"));
	return texts;
}

using ManageRobotStreamPanel = Robotics::Testing::StreamPanelTest;

}  // namespace

TEST_F(ManageRobotStreamPanel, SwitchesAndStreamTypeDecideWhichBoxesAreShownInOrder)
{
	struct Row
	{
		const char* name;
		std::function<std::unique_ptr<RobotStateStream>()> stream;
		std::function<void(ManageRobotStreamAlgorithm&)> switches;
		std::vector<std::string> boxes;
		std::vector<std::string> checks;
	};
	// Each row holds a factory, not a stream, so every row starts from a new stream.
	auto panda = [] { return simulatedStream("Franka Emika Panda"); };
	auto ur5e = [] { return simulatedStream("Universal Robots UR5e"); };
	auto pandaState = [] { return std::make_unique<PandaStateStream>(); };
	auto allOn = [](ManageRobotStreamAlgorithm&) {};
	const std::string current = "Show Current State [x]";
	const std::string goal = "Show Goal State [x]";
	// showGoalState=false removes the Goal and Control boxes and the goal check box, while
	// showGoalStateUi=false only hides Goal and leaves its box unchecked. A plain state stream
	// shows Options, Visualization and Transforms only, and the UR5e adds its own controls last.
	const Row rows[] = {
		{"all on, simulated Panda", panda, allOn,
			{"Options", "Visualization", "Goal", "Control", "Collision Settings", "Transforms"}, {current, goal}},
		{"all on, simulated UR5e with its own controls", ur5e, allOn,
			{"Options", "Visualization", "Goal", "Control", "Collision Settings", "Transforms",
				"Fake UR Robot Control Stream Controls"},
			{current, goal}},
		{"UR5e without its own controls", ur5e, [](ManageRobotStreamAlgorithm& a) { a.showCustomUi = false; },
			{"Options", "Visualization", "Goal", "Control", "Collision Settings", "Transforms"}, {current, goal}},
		{"State stream", pandaState, allOn, {"Options", "Visualization", "Transforms"}, {current}},
		{"goal not shown at first", panda, [](ManageRobotStreamAlgorithm& a) { a.showGoalStateUi = false; },
			{"Options", "Visualization", "Control", "Collision Settings", "Transforms"}, {current, "Show Goal State [ ]"}},
		{"no goal, collision settings", panda, [](ManageRobotStreamAlgorithm& a) { a.showGoalState = false; },
			{"Options", "Visualization", "Collision Settings", "Transforms"}, {current}},
		{"options box left out", panda, [](ManageRobotStreamAlgorithm& a) { a.showOptionsUi = false; },
			{"Visualization", "Goal", "Control", "Collision Settings", "Transforms"}, {current, goal}},
		{"no live robot", panda, [](ManageRobotStreamAlgorithm& a) { a.showVisualization = false; },
			{"Options", "Goal", "Control", "Collision Settings", "Transforms"}, {goal}},
		{"live robot without its box", panda, [](ManageRobotStreamAlgorithm& a) { a.showVisualizationUi = false; },
			{"Options", "Goal", "Control", "Collision Settings", "Transforms"}, {current, goal}},
		{"no transforms, no collision settings", panda,
			[](ManageRobotStreamAlgorithm& a) {
				a.showTransformsUi = false;
				a.showCollisionSettingsUi = false;
			},
			{"Options", "Visualization", "Goal", "Control"}, {current, goal}},
	};
	for (const Row& row : rows)
	{
		SCOPED_TRACE(row.name);
		// The stream is declared outside the inner block, so it outlives the window that shows it.
		std::unique_ptr<RobotStateStream> stream = row.stream();
		ASSERT_NE(stream, nullptr);
		{
			// The block ends the window before the stream, and events are processed again once it
			// is gone.
			MainWindow window;
			auto* algorithm = new ManageRobotStreamAlgorithm(stream.get());
			row.switches(*algorithm);
			ASSERT_TRUE(window.openAlgorithm(algorithm));
			auto* panel = window.findChild<ManageRobotStreamController*>();
			ASSERT_NE(panel, nullptr);
			EXPECT_EQ(placedBoxes(*panel), row.boxes);
			EXPECT_EQ(checkBoxes(*panel), row.checks);
			if (auto* transforms = panel->findChild<ExpandableGroupBox*>())
			{
				EXPECT_FALSE(transforms->isExpanded()) << "the transforms start folded";
			}
			processEvents(20);
		}
		processEvents();
	}
}

TEST_F(ManageRobotStreamPanel, TogglesShowAndHideTheirBoxes)
{
	std::unique_ptr<RobotStateStream> stream = simulatedStream("Franka Emika Panda");
	MainWindow window;
	ASSERT_TRUE(window.openAlgorithm(new ManageRobotStreamAlgorithm(stream.get())));
	auto* panel = window.findChild<ManageRobotStreamController*>();
	ASSERT_NE(panel, nullptr);
	QCheckBox* current = nullptr;
	QCheckBox* goal = nullptr;
	for (auto* box : panel->findChildren<QCheckBox*>())
	{
		if (box->text() == "Show Current State")
			current = box;
		if (box->text() == "Show Goal State")
			goal = box;
	}
	ASSERT_NE(current, nullptr);
	ASSERT_NE(goal, nullptr);

	// Unchecking both boxes hides Visualization and Goal, but Control and Collision Settings stay,
	// which differs from turning showGoalState off.
	current->setChecked(false);
	goal->setChecked(false);
	EXPECT_EQ(placedBoxes(*panel), (std::vector<std::string>{"Options", "Control", "Collision Settings", "Transforms"}));
	current->setChecked(true);
	goal->setChecked(true);
	EXPECT_EQ(placedBoxes(*panel),
		(std::vector<std::string>{"Options", "Visualization", "Goal", "Control", "Collision Settings", "Transforms"}));
	processEvents(20);
}

TEST_F(ManageRobotStreamPanel, WithoutStreamThePanelStaysEmpty)
{
	MainWindow window;
	auto log = std::make_shared<Log::CaptureSink>();
	Log::addSink(log);
	// The cast picks the RobotStateStream constructor for the null pointer.
	ASSERT_TRUE(window.openAlgorithm(new ManageRobotStreamAlgorithm(static_cast<RobotStateStream*>(nullptr))));
	Log::removeSink(log);
	auto* panel = window.findChild<ManageRobotStreamController*>();
	ASSERT_NE(panel, nullptr);
	EXPECT_TRUE(log->contains(Log::Error, "ManageRobotStreamController", "No stream provided, can't init UI"));
	// Without a stream, the panel is created but no layout is set on it.
	EXPECT_EQ(panel->layout(), nullptr);
}

TEST_F(ManageRobotStreamPanel, AlgorithmIsMadeOnExactlyOneRobotStream)
{
	PandaStateStream robot;
	PandaStateStream other;
	Data notAStream("not a stream");
	struct Row
	{
		const char* name;
		DataList inputs;
		bool compatible;
	};
	const Row rows[] = {
		{"one robot stream", DataList(&robot), true},
		{"nothing", DataList(), false},
		{"two robot streams", DataList(std::vector<Data*>{&robot, &other}), false},
		{"one other item", DataList(&notAStream), false},
	};
	for (const Row& row : rows)
	{
		SCOPED_TRACE(row.name);
		Algorithm* made = nullptr;
		EXPECT_EQ(ManageRobotStreamAlgorithm::createCompatible(row.inputs, &made), row.compatible);
		// The made algorithm is owned here whether or not creation succeeded; a null pointer is
		// simply held.
		std::unique_ptr<Algorithm> owned(made);
		EXPECT_EQ(made != nullptr, row.compatible);
		if (auto* manage = dynamic_cast<ManageRobotStreamAlgorithm*>(made))
		{
			EXPECT_EQ(manage->stream(), &robot);
			Properties switches;
			manage->configuration(&switches);
			// The names are compared in order, so the configuration lists the switches in this
			// order.
			EXPECT_EQ(switches.paramNames(),
				(std::vector<std::string>{"showOptionsUi", "showVisualization", "showVisualizationUi", "showGoalState",
					"showGoalStateUi", "showTransformsUi", "showCustomUi", "showCollisionSettingsUi"}));
		}
	}
}

TEST_F(ManageRobotStreamPanel, AStreamWithoutRobotInstanceGivesAMessageAndAUsablePanel)
{
	// The inert stream has no robot instance, so the transforms part logs an error, yet all six
	// boxes are placed.
	Robotics::Testing::InertRobotStream stream("Franka Emika Panda", RobotStreamType::Simulated, "bare stream");
	MainWindow window;
	auto log = std::make_shared<Log::CaptureSink>();
	Log::addSink(log);
	ASSERT_TRUE(window.openAlgorithm(new ManageRobotStreamAlgorithm(&stream)));
	processEvents(20);
	Log::removeSink(log);
	auto* panel = window.findChild<ManageRobotStreamController*>();
	ASSERT_NE(panel, nullptr);
	// Each part says what it cannot show; the panel is built and can be closed.
	EXPECT_FALSE(log->texts(Log::Error, "RobotTransformsSubcontroller").empty());
	EXPECT_EQ(placedBoxes(*panel),
		(std::vector<std::string>{"Options", "Visualization", "Goal", "Control", "Collision Settings", "Transforms"}));
}

TEST_F(ManageRobotStreamPanel, AMotionMakesTheGoalReadOnlyUntilItEnds)
{
	std::unique_ptr<RobotStateStream> stream = simulatedStream("Franka Emika Panda");
	MainWindow window;
	ASSERT_TRUE(window.openAlgorithm(new ManageRobotStreamAlgorithm(stream.get())));
	auto* goal = window.findChild<RobotGoalSubcontroller*>();
	auto* motion = window.findChild<RobotMotionSubcontroller*>();
	ASSERT_NE(goal, nullptr);
	ASSERT_NE(motion, nullptr);
	processEvents(20);
	ASSERT_TRUE(goal->isEnabled());

	// The motion signals come from the robot's threads.
	std::thread([motion] { motion->motionStarted.emitSignal(); }).join();
	processEvents(20);
	EXPECT_FALSE(goal->isEnabled());
	std::thread([motion] { motion->motionFinished.emitSignal(); }).join();
	processEvents(20);
	EXPECT_TRUE(goal->isEnabled());
}

TEST_F(ManageRobotStreamPanel, ClosingItsTabEndsThePanelWhileTheStreamRunsOn)
{
	std::unique_ptr<RobotStateStream> stream = simulatedStream("Franka Emika Panda");
	ASSERT_TRUE(stream->startAsync().get());
	MainWindow window;
	ASSERT_TRUE(window.openAlgorithm(new ManageRobotStreamAlgorithm(stream.get())));
	ASSERT_NE(window.findChild<ManageRobotStreamController*>(), nullptr);
	processEvents(30);
	// The listener count is taken while the panel is open, as the baseline for after it closes.
	const size_t listeners = stream->signalOutput.connectionCount();

	// Emitting tabCloseRequested for the first tab does what clicking its close button does.
	Q_EMIT window.findChild<QTabWidget*>()->tabCloseRequested(0);
	processEvents(30);
	EXPECT_EQ(window.findChild<ManageRobotStreamController*>(), nullptr);
	EXPECT_EQ(window.openPanelCount(), 0);
	EXPECT_LT(stream->signalOutput.connectionCount(), listeners) << "the panel's listeners end with it";
	// The stream keeps running after the panel ends, so the test stops it itself.
	EXPECT_EQ(stream->currentState(), Stream::Running);
	stream->stop();
}

TEST_F(ManageRobotStreamPanel, AnIdleRobotPublishingEveryMillisecondCostsNoFrames)
{
	std::unique_ptr<RobotStateStream> stream = simulatedStream("Franka Emika Panda");
	ASSERT_TRUE(stream->startAsync().get());
	MainWindow window;
	window.show();
	ASSERT_TRUE(window.openAlgorithm(new ManageRobotStreamAlgorithm(stream.get())));
	ImageView3D* view = window.display()->view3D(0);
	ASSERT_NE(view, nullptr);

	// Both panels ask for a frame up to every 10 ms (the live robot and the display
	// redraw); the view draws one only for a changed picture. Waits for requests,
	// not for time: first until the start-up frames are over (ten requests in a
	// row that drew nothing), then for twenty more.
	auto nextRequests = [&](int count) {
		// Skipped updates are counted from the moment of the call.
		const int skipped = view->skippedUpdateCount();
		QElapsedTimer timer;
		timer.start();
		while (view->skippedUpdateCount() < skipped + count && timer.elapsed() < 20000)
			QApplication::processEvents(QEventLoop::AllEvents, 10);
		return view->skippedUpdateCount() >= skipped + count;
	};
	// Starting at -1 makes the loop run at least once. It ends when ten skipped requests pass with
	// no new frame, or after 20 attempts.
	int frames = -1;
	for (int attempt = 0; attempt < 20 && frames != view->frameCount(); ++attempt)
	{
		frames = view->frameCount();
		ASSERT_TRUE(nextRequests(10));
	}
	// Twenty more skipped requests show that updates still arrive while nothing is drawn.
	ASSERT_TRUE(nextRequests(20)) << "the robot's states reach the panels";
	EXPECT_EQ(view->frameCount(), frames) << "the robot stands still: nothing to draw";
	stream->stop();
}
