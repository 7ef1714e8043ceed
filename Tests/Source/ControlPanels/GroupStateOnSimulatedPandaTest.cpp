/*
 * Drives the goal and motion panels end to end against a simulated Panda with its hand. Choosing
 * the "hand" group, its "open" state and "Set as Goal" must produce a motion goal, and executing
 * that goal with joint interpolation must bring both fingers to 35. One helper builds the fake
 * hand control stream, starts it and waits until it runs. A second finds a named child widget and
 * fails the test if it is absent, and a third selects a tab by its text. The goal panel is built
 * first and handed to the motion panel along with the collision panel.
 */
#include <gtest/gtest.h>

#include <chrono>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "Host/Data/Stream.h"
#include "Source/Control/Simulation/FakeRobotControlStream.h"
#include "Source/ControlPanels/GroupStateSubcontroller.h"
#include "Source/ControlPanels/RobotCollisionSubcontroller.h"
#include "Source/ControlPanels/RobotGoalSubcontroller.h"
#include "Source/ControlPanels/RobotMotionSubcontroller.h"
#include "Source/Franka/FakeFrankaControlStreams.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/Runtime/RobotState.h"
#include "Tests/Source/ControlPanels/PanelTestSupport.h"
#include "Tests/Source/Simulation/SimulationFixtures.h"
#include "Tests/TestSupport/ProcessEventsUntil.h"
#include "Tests/TestSupport/ScopedSettingsDirectory.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;
using Kestrova::Testing::processEventsUntil;

namespace {

/// The simulated Panda with its gripper hand, configured and running.
std::unique_ptr<FakeRobotControlStream> createRunningPandaWithHand()
{
	Robotics::Testing::registerPandaOnce();
	auto stream = std::make_unique<FakeFrankaHandControlStream>();
	const Properties empty;
	stream->configure(&empty);
	EXPECT_TRUE(stream->open());
	EXPECT_TRUE(stream->start());
	// open and start may return before the stream reports Running, so the helper polls until it
	// does.
	EXPECT_TRUE(Robotics::Testing::eventually([&] { return stream->currentState() == Stream::Running; }));
	return stream;
}

template <typename T>
T* findIn(QWidget* parent, const char* name)
{
	// The child is looked up by object name anywhere below parent; when it is missing, the failure
	// names it and nullptr is returned.
	T* found = parent->findChild<T*>(QString::fromLatin1(name));
	EXPECT_TRUE(found) << name;
	return found;
}

void chooseTab(QTabWidget* tabs, const QString& text)
{
	// Every tab whose text matches is selected in turn, so the last match wins. With no match the
	// assertion fails, and that returns only from this helper, not from the test.
	for (int i = 0; i < tabs->count(); ++i)
		if (tabs->tabText(i) == text)
			tabs->setCurrentIndex(i);
	ASSERT_EQ(tabs->tabText(tabs->currentIndex()), text);
}

}  // namespace

TEST(GroupStateOnSimulatedPanda, HandOpenStateMovesTheFingersTo35Millimetres)
{
	Robotics::Testing::setUpPanelApplication();
	Kestrova::Testing::ScopedSettingsDirectory settings;
	auto stream = createRunningPandaWithHand();
	ASSERT_TRUE(stream);
	// The goal panel gets only the stream, the collision panel gets no interface, and the motion
	// panel is given both other panels.
	RobotGoalSubcontroller goal(stream.get(), nullptr, nullptr, nullptr);
	RobotCollisionSubcontroller collision(nullptr);
	RobotMotionSubcontroller motion(stream.get(), &goal, &collision);

	const auto names = stream->robotInstance()->model()->jointNames(true);
	const auto index = [&](const std::string& name) {
		// A name that is not found yields names.size(); the assertion below checks this only for
		// finger2.
		return static_cast<Eigen::Index>(std::find(names.begin(), names.end(), name) - names.begin());
	};
	const Eigen::Index finger1 = index("panda_finger_joint1");
	const Eigen::Index finger2 = index("panda_finger_joint2");
	ASSERT_LT(finger2, static_cast<Eigen::Index>(names.size()));

	// The user picks the hand, its "open" state, and sets it as the goal.
	findIn<QComboBox>(&goal, "comboBox_group")->setCurrentText("hand");
	chooseTab(findIn<QTabWidget>(&goal, "tabWidget_goalType"), "Group State");
	auto* page = findIn<GroupStateSubcontroller>(&goal, "widget_groupState");
	findIn<QComboBox>(page, "comboBox")->setCurrentText("open");
	findIn<QPushButton>(page, "pushButton")->click();
	auto motionGoal = goal.currentMotionGoal();
	ASSERT_TRUE(motionGoal);
	// The hand's open state arrives in the model's units: 35 per finger, not 0.035.
	EXPECT_DOUBLE_EQ(motionGoal->jointPositions[finger1], 35.0);
	EXPECT_DOUBLE_EQ(motionGoal->jointPositions[finger2], 35.0);

	chooseTab(findIn<QTabWidget>(&motion, "tabWidget_interp"), "Joint");
	auto* go = findIn<QPushButton>(&motion, "pushButton_execute");
	// Execute may not be enabled at once, so Qt events are processed until it is; clicking a
	// disabled button would start nothing.
	ASSERT_TRUE(processEventsUntil([&] { return go->isEnabled(); }));
	QTest::mouseClick(go, Qt::LeftButton);
	const MotionResult result = motion.lastMotionResult();
	ASSERT_TRUE(result);
	// wait_for with zero seconds only polls, so the event loop keeps running between checks for up
	// to 30 seconds while the simulated motion runs.
	ASSERT_TRUE(processEventsUntil(
		[&] { return result->wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, std::chrono::seconds(30)));
	EXPECT_TRUE(result->get());

	const auto state = stream->lastRobotState();
	ASSERT_TRUE(state);
	// The measured finger positions from the stream's latest state must match the goal to within
	// 1e-6.
	const Eigen::VectorXd& reached = state->jointState.position.measured;
	EXPECT_NEAR(reached[finger1], 35.0, 1e-6);
	EXPECT_NEAR(reached[finger2], 35.0, 1e-6);
	stream->stopMotion();
}
