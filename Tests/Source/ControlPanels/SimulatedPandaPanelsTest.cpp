/*
 * Drives a running simulated Panda through its goal, collision and motion panels by setting their
 * widgets the way a user would. The fixture builds the stream and the three panels, and ties the
 * motion panel's start and finish signals to the goal panel's editability. Its helpers pick a goal
 * tab, set joint rows and limits, press "Go!" and wait on the motion's future while Qt events keep
 * flowing. Each test then checks the robot's end state: a joint goal, a Cartesian goal, a timed
 * hold, braking on stop, a current position locked to the goal, and the rendered panels.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "Host/Core/Log.h"
#include "Host/Gui/TransformationMatrixWidget.h"
#include "Source/Control/Simulation/FakeRobotControlStream.h"
#include "Source/ControlPanels/CartesianGoalSubcontroller.h"
#include "Source/ControlPanels/JointGoalSubcontroller.h"
#include "Source/ControlPanels/JointSliderWidget.h"
#include "Source/ControlPanels/RobotCollisionSubcontroller.h"
#include "Source/ControlPanels/RobotGoalSubcontroller.h"
#include "Source/ControlPanels/RobotMotionSubcontroller.h"
#include "Source/Runtime/RobotState.h"
#include "Tests/Source/ControlPanels/PanelTestSupport.h"
#include "Tests/Source/Runtime/RuntimeFixtures.h"
#include "Tests/Source/Simulation/SimulationFixtures.h"
#include "Tests/TestSupport/ProcessEventsUntil.h"
#include "Tests/TestSupport/ScopedSettingsDirectory.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;
using Kestrova::Robotics::Testing::posesNear;
using Kestrova::Testing::processEventsUntil;

namespace {

double radians(double degrees)
{
	// Worked example: 45 degrees gives π/4, about 0.7854 rad.
	return degrees * M_PI / 180.0;
}

/// A running simulated Panda with the goal, collision and motion panels the
/// stream manager gives it, driven through their widgets.
class SimulatedPandaPanels : public ::testing::Test
{
protected:
	SimulatedPandaPanels()
	{
		// If createSimulatedPanda returns null, the panels stay null. Each test's
		// ASSERT_TRUE(stream) then ends the test before it touches them.
		Robotics::Testing::setUpPanelApplication();
		stream = Robotics::Testing::createSimulatedPanda(true);
		if (!stream)
			return;
		goal = std::make_unique<RobotGoalSubcontroller>(stream.get(), nullptr, nullptr, nullptr);
		collision = std::make_unique<RobotCollisionSubcontroller>(nullptr);
		motion = std::make_unique<RobotMotionSubcontroller>(stream.get(), goal.get(), collision.get());
		// As the stream manager couples them: a running motion makes the goal read-only.
		motion->motionStarted.connect(goal.get(), [this] { goal->setEditable(false); });
		motion->motionFinished.connect(goal.get(), [this] { goal->setEditable(true); });
	}
	// Stops any running motion first. The resets then run in an order where each object goes
	// before the ones it was handed: motion holds goal and collision, and goal and motion both
	// hold the stream.
	~SimulatedPandaPanels() override
	{
		if (stream)
			stream->stopMotion();
		motion.reset();
		collision.reset();
		goal.reset();
		stream.reset();
	}

	// Finds a descendant of the motion panel by object name. Qt's findChild returns null when no
	// such child exists.
	template <typename T>
	T* motionChild(const char* name) const
	{
		return motion->findChild<T*>(QString::fromLatin1(name));
	}
	// Selects the last tab whose text matches. If none matches, the assertion fails, but as a
	// gtest ASSERT inside a helper it returns only from this helper and the test goes on.
	void chooseGoalTab(const char* text) const
	{
		auto* tabs = goal->findChild<QTabWidget*>("tabWidget_goalType");
		for (int i = 0; i < tabs->count(); ++i)
			if (tabs->tabText(i) == text)
				tabs->setCurrentIndex(i);
		ASSERT_EQ(tabs->tabText(tabs->currentIndex()), text);
	}
	/// Sets one row of the joint page as a user would, in degrees.
	void setJointRow(int row, double degrees) const
	{
		// The row index is zero-based. The value is entered in degrees, yet goalJointPos later
		// reads it back in radians.
		auto* page = goal->findChild<JointGoalSubcontroller*>("widget_jointPosition");
		ASSERT_LT(row, static_cast<int>(page->rows().size()));
		auto* spinBox = page->rows()[static_cast<size_t>(row)]->findChild<QDoubleSpinBox*>();
		ASSERT_TRUE(spinBox);
		spinBox->setValue(degrees);
	}
	void setLimits(const char* tab, double speed, double acceleration) const
	{
		// For example, tab "joint" gives "doubleSpinBox_joint_speed_degPerSec" and
		// "doubleSpinBox_joint_acc_degPerSecSq".
		const std::string prefix = std::string("doubleSpinBox_") + tab;
		motionChild<QDoubleSpinBox>((prefix + "_speed_degPerSec").c_str())->setValue(speed);
		motionChild<QDoubleSpinBox>((prefix + "_acc_degPerSecSq").c_str())->setValue(acceleration);
	}
	/// Presses "Go!" once the panel offers it; the motion's future.
	std::shared_future<bool> go() const
	{
		// Waits until the panel enables the button, clicks it, and then reads lastMotionResult
		// straight away. When there is no result, it returns an invalid future, which finished()
		// reports as false without waiting.
		auto* button = motionChild<QPushButton>("pushButton_execute");
		EXPECT_TRUE(processEventsUntil([&] { return button->isEnabled(); }));
		QTest::mouseClick(button, Qt::LeftButton);
		const MotionResult& result = motion->lastMotionResult();
		EXPECT_TRUE(result);
		return result ? *result : std::shared_future<bool>();
	}
	// Polls the future with a zero timeout while processing Qt events, so the panels' signals are
	// still delivered. It gives up after 30 seconds.
	static bool finished(const std::shared_future<bool>& motionDone)
	{
		return motionDone.valid() &&
			processEventsUntil([&] { return motionDone.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
				std::chrono::seconds(30));
	}
	// With no state, or no flange frame, it falls back to the identity. The first case also
	// records a failed expectation.
	Eigen::Isometry3d world_T_flange() const
	{
		const auto state = stream->lastRobotState();
		EXPECT_TRUE(state);
		return state ? state->world_T_refFrame(ReferenceFrame::Flange).value_or(Eigen::Isometry3d::Identity())
					 : Eigen::Isometry3d::Identity();
	}

	// As the first member, it exists before the constructor body builds the panels and is
	// destroyed after every other member.
	Kestrova::Testing::ScopedSettingsDirectory settings;
	std::unique_ptr<FakeRobotControlStream> stream;
	std::unique_ptr<RobotGoalSubcontroller> goal;
	std::unique_ptr<RobotCollisionSubcontroller> collision;
	std::unique_ptr<RobotMotionSubcontroller> motion;
};

// Row 2 is the third joint. The goal is checked to come back exactly as 45 degrees in radians
// before any motion starts.
TEST_F(SimulatedPandaPanels, JointRowThreeAt45DegreesThenGoEndsOnTheGoal)
{
	ASSERT_TRUE(stream);
	chooseGoalTab("Joint Position");
	setJointRow(2, 45.0);
	const Eigen::VectorXd target = goal->goalJointPos();
	ASSERT_NEAR(target[2], radians(45.0), 1e-12);
	motionChild<QTabWidget>("tabWidget_interp")->setCurrentIndex(1);
	setLimits("joint", 30.0, 30.0);

	const auto motionDone = go();
	// The goal panel must go disabled during the motion and be enabled again once it finishes.
	// Both changes come through the signal connections the fixture made.
	EXPECT_TRUE(processEventsUntil([&] { return !goal->isEnabled(); })) << "the goal is read-only while the robot moves";
	ASSERT_TRUE(finished(motionDone));
	EXPECT_TRUE(motionDone.get());
	// The largest joint error must be below 1e-6 rad.
	EXPECT_LT((stream->jointPositions() - target).cwiseAbs().maxCoeff(), 1e-6);
	EXPECT_TRUE(processEventsUntil([&] { return goal->isEnabled(); }));
	EXPECT_TRUE(processEventsUntil([&] { return motionChild<QLabel>("label_status")->text() == "Ready"; }));
}

TEST_F(SimulatedPandaPanels, CartesianTabPlus100MillimetresInXEndsWithinAHundredthOfAMillimetre)
{
	ASSERT_TRUE(stream);
	chooseGoalTab("Cartesian Position");
	const Eigen::Isometry3d start = world_T_flange();
	auto* cartesian = goal->findChild<CartesianGoalSubcontroller*>("widget_cartesian");
	QDoubleSpinBox* x = cartesian->matrixWidget()->parameterEditor(0);
	// The spin box must show the flange's x in the world frame to within 0.01 before the edit, so
	// that +100 is relative to the real pose.
	ASSERT_TRUE(processEventsUntil([&] { return std::abs(x->value() - start.translation().x()) < 0.01; }))
		<< "the page shows the TCP in the world frame";
	const Eigen::VectorXd before = goal->goalJointPos();
	const double requested = x->value() + 100.0;
	// The panel's solver gives up after 10 ms of wall-clock time, which a loaded machine can take from it.
	// A user would enter the value again, and so does this test, a few times at most (a step of the box's
	// last decimal apart, as an unchanged value asks for nothing).
	const double step = std::pow(10.0, -x->decimals());
	Log::ScopedCapture log;
	bool goalMoved = false;
	double entered = requested;
	for (int attempt = 0; attempt < 5 && !goalMoved; ++attempt)
	{
		// Counts the solver's give-up messages before this attempt. A rise in the count marks this
		// attempt as failed without waiting the full 30 s.
		const size_t givenUp = log->countContaining("No joint positions reach");
		entered = requested + step * attempt;
		x->setValue(entered);
		ASSERT_TRUE(processEventsUntil(
			[&] {
				// The goal counts as moved once its joint vector differs from the value held
				// before the edit.
				goalMoved = !goal->goalJointPos().isApprox(before, 1e-12);
				return goalMoved || log->countContaining("No joint positions reach") > givenUp;
			},
			std::chrono::seconds(30)));
	}
	ASSERT_TRUE(goalMoved);
	motionChild<QTabWidget>("tabWidget_interp")->setCurrentIndex(0);

	Eigen::Isometry3d expected = start;
	// The expected pose uses the value that was actually entered, which may be up to four steps
	// past requested.
	expected.translation().x() = entered;
	const auto motionDone = go();
	ASSERT_TRUE(finished(motionDone));
	EXPECT_TRUE(motionDone.get());
	// The allowed error is 0.01 in translation and 1e-4 in rotation, as passed to posesNear.
	EXPECT_TRUE(posesNear(expected, world_T_flange(), 0.01, 1e-4));
}

TEST_F(SimulatedPandaPanels, HoldForHalfASecondEnds)
{
	ASSERT_TRUE(stream);
	chooseGoalTab("Hold");
	goal->findChild<QCheckBox*>("checkBox_holdPositionLimitedDuration")->setChecked(true);
	goal->findChild<QDoubleSpinBox*>("doubleSpinBox_holdPositionDurationSec")->setValue(0.5);
	const Eigen::VectorXd before = stream->jointPositions();

	// The clock starts before go(), so the measured time includes the wait for the button and
	// cannot fall short of the motion itself.
	const auto pressed = std::chrono::steady_clock::now();
	const auto motionDone = go();
	ASSERT_TRUE(finished(motionDone));
	EXPECT_GE(std::chrono::steady_clock::now() - pressed, std::chrono::milliseconds(500));
	EXPECT_TRUE(motionDone.get());
	// A hold must leave the joints exactly where they were, compared bit for bit.
	EXPECT_EQ(stream->jointPositions(), before);
}

TEST_F(SimulatedPandaPanels, StopBrakesWithinTheAccelerationLimit)
{
	ASSERT_TRUE(stream);
	// 20 deg/s reached after 10 degrees; braking from it at 20 deg/s² takes 10 degrees more.
	const double speed = 20.0, acceleration = 20.0;
	// Worked example: 20² / (2 × 20) = 10 degrees, about 0.1745 rad.
	const double brakingDistance = radians(speed * speed / (2.0 * acceleration));
	const double startDegrees = std::round(stream->jointPositions()[0] * 180.0 / M_PI);
	// The goal lies 90 degrees from the rounded start, on the side toward zero. For example, a
	// start of 12 degrees gives a goal of −78.
	const double goalDegrees = startDegrees > 0.0 ? startDegrees - 90.0 : startDegrees + 90.0;
	chooseGoalTab("Joint Position");
	setJointRow(0, goalDegrees);
	motionChild<QTabWidget>("tabWidget_interp")->setCurrentIndex(1);
	setLimits("joint", speed, acceleration);

	const auto motionDone = go();
	const double start = stream->jointPositions()[0];
	auto travelled = [&] { return std::abs(stream->jointPositions()[0] - start); };
	// Waiting past 20 degrees of travel puts the joint beyond the 10-degree acceleration phase, so
	// it is cruising at 20 deg/s when stopped.
	ASSERT_TRUE(processEventsUntil([&] { return travelled() > radians(20.0); }, std::chrono::seconds(20)));
	auto* stop = motionChild<QPushButton>("pushButton_stop");
	ASSERT_TRUE(processEventsUntil([&] { return stop->isEnabled(); }));
	const double atStop = stream->jointPositions()[0];
	QTest::mouseClick(stop, Qt::LeftButton);

	ASSERT_TRUE(finished(motionDone));
	const double braked = std::abs(stream->jointPositions()[0] - atStop);
	// No harder than the limit: the whole braking distance is used. The bound above
	// allows for the cruise between reading the position and the stop reaching the motion thread.
	EXPECT_GE(braked, 0.95 * brakingDistance);
	// Worked example: the upper bound is 10 degrees plus half a second at 20 deg/s, so 20 degrees
	// in all. The lower bound is 9.5 degrees.
	EXPECT_LE(braked, brakingDistance + radians(speed) * 0.5);
	EXPECT_GT(std::abs(stream->jointPositions()[0] - radians(goalDegrees)), radians(30.0)) << "stopped well before the goal";
}

TEST_F(SimulatedPandaPanels, LockedCurrentPositionFollowsEveryGoal)
{
	ASSERT_TRUE(stream);
	auto* lock = motionChild<QCheckBox>("checkBox_lockCurrentToGoal");
	auto* setJoints = motionChild<QPushButton>("pushButton_setJointPosition");
	// The lock checkbox must be offered, not hidden, for this robot.
	ASSERT_FALSE(lock->isHidden());
	chooseGoalTab("Joint Position");
	setJointRow(3, -60.0);
	// Before locking, at least one joint differs from the goal by more than 0.1 rad, so the jump
	// that follows can be seen.
	EXPECT_GT((stream->jointPositions() - goal->goalJointPos()).cwiseAbs().maxCoeff(), 0.1);

	lock->setChecked(true);
	// No events are processed between checking the box and this check, so the robot must follow
	// the goal synchronously.
	EXPECT_LT((stream->jointPositions() - goal->goalJointPos()).cwiseAbs().maxCoeff(), 1e-12) << "jumps at once";
	EXPECT_FALSE(setJoints->isEnabled());
	setJointRow(1, 20.0);
	EXPECT_NEAR(stream->jointPositions()[1], radians(20.0), 1e-12);

	lock->setChecked(false);
	EXPECT_TRUE(setJoints->isEnabled());
	setJointRow(1, 30.0);
	// After unlocking, the robot stays at 20 degrees while the goal shows 30.
	EXPECT_NEAR(stream->jointPositions()[1], radians(20.0), 1e-12) << "no longer follows";
}

TEST_F(SimulatedPandaPanels, GoalAndControlSectionsRender)
{
	// The goal and motion panels as the stream manager's "Goal" and "Control"
	// boxes hold them, for the documentation's screenshots (written when
	// KESTROVA_SCREENSHOT_DIR names a folder).
	ASSERT_TRUE(stream);
	const char* directory = std::getenv("KESTROVA_SCREENSHOT_DIR");
	for (const auto& [panel, file] : {std::pair<QWidget*, const char*>{goal.get(), "goal-panel-panda.png"},
			 std::pair<QWidget*, const char*>{motion.get(), "control-panel-panda.png"}})
	{
		// The panel is widened by 120 px beyond its size hint. The 100 ms of event processing lets
		// the layout settle before the panel is grabbed.
		panel->resize(panel->sizeHint().width() + 120, panel->sizeHint().height());
		panel->show();
		Robotics::Testing::processEventsFor(std::chrono::milliseconds(100));
		const QImage image = panel->grab().toImage();
		EXPECT_GT(image.width(), 300) << file;
		EXPECT_GT(image.height(), 200) << file;
		// The image is written only when the environment variable is set. The size checks run
		// either way.
		if (directory)
			image.save(QDir(directory).filePath(file));
	}
	EXPECT_EQ(motionChild<QLabel>("label_status")->text(), "Ready");
}

}  // namespace
