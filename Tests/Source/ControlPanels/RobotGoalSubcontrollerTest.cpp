/*
 * Checks the robot goal panel against a PanelTestStream inside a running Qt application. Each test
 * builds the stream, usually publishes a joint state, builds the panel on it, then drives the
 * panel through its slots, its named child widgets and its goal visualization. It then reads back
 * goal joint positions, endpoint poses and captured log lines. Cartesian requests are answered
 * asynchronously by the goal robot's inverse-kinematics solver, so tests pump the event loop with
 * processEventsUntil until the goal moves or a refusal is logged. Each test gets its own fixture
 * and so its own log capture.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <atomic>
#include <functional>

#include "Host/Config/Properties.h"
#include "Host/Core/Log.h"
#include "Host/Gui/TransformationMatrixWidget.h"
#include "Source/Common/EndpointNames.h"
#include "Source/ControlPanels/CartesianGoalSubcontroller.h"
#include "Source/ControlPanels/RobotGoalSubcontroller.h"
#include "Source/Model/RobotJoint.h"
#include "Source/Model/RobotModel.h"
#include "Source/Model/RobotSegmentMap.h"
#include "Source/Model/RobotTree.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/Visualization/GoalStateVisualization.h"
#include "Source/Visualization/RobotMatrixTransformer.h"
#include "Tests/Source/ControlPanels/PanelTestStream.h"
#include "Tests/Source/ControlPanels/PanelTestSupport.h"
#include "Tests/Source/Runtime/RuntimeFixtures.h"
#include "Tests/TestSupport/ProcessEventsUntil.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;
using Kestrova::Robotics::Testing::PanelTestStream;
using Kestrova::Robotics::Testing::posesNear;
using Kestrova::Testing::processEventsUntil;
using Source = RobotGoalSubcontroller::Source;

namespace {

// The offers most tests give their stream: status, joint streaming and Cartesian streaming
// together.
constexpr unsigned streamingRobot =
	PanelTestStream::Status | PanelTestStream::JointStreaming | PanelTestStream::CartesianStreaming;

// The constructor prepares the panel application before any widget is made; the log member lets
// tests count the panel's messages.
class RobotGoalSubcontrollerTest : public ::testing::Test
{
protected:
	RobotGoalSubcontrollerTest() { Robotics::Testing::setUpPanelApplication(); }

	// The stream is passed by address and the other three arguments as null. The stream must
	// therefore outlive the panel, and every test declares its stream before the panel.
	static std::unique_ptr<RobotGoalSubcontroller> makePanel(RobotStateStream& stream)
	{
		return std::make_unique<RobotGoalSubcontroller>(&stream, nullptr, nullptr, nullptr);
	}
	template <typename T>
	static T* child(const QWidget& panel, const char* name)
	{
		// findChild searches all descendants by object name and returns null when no child of that
		// type carries the name.
		return panel.findChild<T*>(QString::fromLatin1(name));
	}
	static QStringList items(const QComboBox* box)
	{
		// Item texts in combo order, so comparisons also check the order of entries.
		QStringList texts;
		for (int i = 0; i < box->count(); ++i)
			texts << box->itemText(i);
		return texts;
	}
	static bool itemEnabled(const QComboBox* box, const QString& text)
	{
		// Single entries of a combo are disabled through the items of its model, taken here as the
		// QStandardItemModel a QComboBox has by default. The text must be present in the box.
		const auto* model = qobject_cast<const QStandardItemModel*>(box->model());
		return model->item(box->findText(text))->isEnabled();
	}
	/// Makes a Cartesian request and waits for the inverse-kinematics answer; true when it moved the goal.
	/// The solver has a wall-clock budget that a loaded machine can exhaust, so a request the solver gave up on is
	/// made again, as a drag in the view would keep sending it; a pose the solver never reaches still fails.
	bool goalChangesAfter(const RobotGoalSubcontroller& panel, const std::function<void()>& request)
	{
		// The goal before any attempt is the reference; any change beyond a relative 1e-12 counts
		// as a move.
		const Eigen::VectorXd before = panel.goalJointPos();
		constexpr int attempts = 5;
		for (int attempt = 0; attempt < attempts; ++attempt)
		{
			// Refusals are counted before each request, so a refusal logged by an earlier attempt
			// cannot end this attempt's wait.
			const size_t refusals = log->countContaining("the goal stays as it was");
			request();
			// Stops waiting on a move or on a new refusal. If neither comes before
			// processEventsUntil gives up, the check below still decides whether to retry.
			processEventsUntil([&] {
				return !panel.goalJointPos().isApprox(before, 1e-12) ||
					log->countContaining("the goal stays as it was") > refusals;
			});
			if (!panel.goalJointPos().isApprox(before, 1e-12))
				return true;
		}
		// Five attempts without a move; callers ASSERT on this result, so the test stops there.
		return false;
	}
	/// A point in the middle of the arm's reach: the Panda's "ready" pose.
	static Eigen::VectorXd pandaReady()
	{
		Eigen::VectorXd q(7);
		q << 0.0, -0.785398163397, 0.0, -2.356194490192, 0.0, 1.570796326795, 0.785398163397;
		return q;
	}

	// Captures log output for the test's lifetime; goalChangesAfter and several tests count lines
	// in it.
	Log::ScopedCapture log;
};

TEST_F(RobotGoalSubcontrollerTest, BuiltOnAStreamThatPublishedNothingTheGoalIsTheNeutralState)
{
	// Nothing is published before the panel is built, so the panel has no measured state to copy.
	PanelTestStream stream(streamingRobot);
	auto panel = makePanel(stream);
	// A RobotState built from the goal instance alone gives the neutral joint positions the goal
	// is expected to equal.
	const RobotState neutral(std::shared_ptr<const RobotInstance>(panel->goalInstance()));
	EXPECT_EQ(panel->goalJointPos(), neutral.jointState.position.measured);

	auto* frames = child<QComboBox>(*panel, "comboBox_frame");
	// This model has a flange, so all four frames are listed and Flange and Effector are both
	// enabled.
	EXPECT_EQ(items(frames), (QStringList{"World", "Base", "Flange", "Effector"}));
	EXPECT_TRUE(itemEnabled(frames, "Flange"));
	EXPECT_TRUE(itemEnabled(frames, "Effector"));
	auto* endpoints = child<QComboBox>(*panel, "comboBox_endpoint");
	// The endpoints are the flange link and the TCP entry. The TCP entry is selected both in the
	// box and in the visualization.
	EXPECT_EQ(items(endpoints), (QStringList{"panda_link8", QString::fromStdString(TCP_KESTROVA)}));
	EXPECT_EQ(endpoints->currentText().toStdString(), TCP_KESTROVA);
	EXPECT_EQ(panel->goalStateVisualization()->endpoint(), TCP_KESTROVA);
}

TEST_F(RobotGoalSubcontrollerTest, ModelWithoutFlangeOffersNoTcpAndADisabledFlange)
{
	PanelTestStream stream(streamingRobot, Robotics::Testing::customModelWithoutFlange());
	stream.publish();
	auto panel = makePanel(stream);
	auto* endpoints = child<QComboBox>(*panel, "comboBox_endpoint");
	// Without a flange there is no TCP entry, and the first endpoint in the box is selected
	// instead.
	EXPECT_EQ(endpoints->findText(QString::fromStdString(TCP_KESTROVA)), -1);
	ASSERT_GT(endpoints->count(), 0);
	EXPECT_EQ(endpoints->currentIndex(), 0);
	auto* frames = child<QComboBox>(*panel, "comboBox_frame");
	EXPECT_FALSE(itemEnabled(frames, "Flange"));
	// A motion goal still forms on that first endpoint.
	EXPECT_TRUE(panel->currentMotionGoal());
}

TEST_F(RobotGoalSubcontrollerTest, GoalRecordsFollowTheTabAndTheGoalState)
{
	PanelTestStream stream(streamingRobot);
	stream.publish();
	Eigen::Isometry3d tool = Eigen::Isometry3d::Identity();
	tool.translation() = Eigen::Vector3d(0.0, 0.0, 100.0);
	// A 100 mm tool along the flange's Z axis, set on the stream's instance before the panel
	// exists.
	stream.robotInstance()->set_flange_T_effector_override(tool);
	auto panel = makePanel(stream);

	auto* tabs = child<QTabWidget>(*panel, "tabWidget_goalType");
	// Index 4 is taken to be the Hold tab; the ASSERT on its text stops the test if the layout
	// differs.
	tabs->setCurrentIndex(4);
	ASSERT_EQ(tabs->tabText(4), "Hold");
	auto hold = panel->currentGoal();
	auto* holdGoal = dynamic_cast<RobotGoalSubcontroller::HoldPositionGoal*>(hold.get());
	ASSERT_TRUE(holdGoal);
	// With the limited-duration box unchecked, the hold carries no duration.
	EXPECT_FALSE(holdGoal->duration);
	child<QCheckBox>(*panel, "checkBox_holdPositionLimitedDuration")->setChecked(true);
	child<QDoubleSpinBox>(*panel, "doubleSpinBox_holdPositionDurationSec")->setValue(2.5);
	// currentGoal is read again: the first record stayed without a duration, while this one
	// carries the 2.5 s just entered.
	hold = panel->currentGoal();
	EXPECT_EQ(dynamic_cast<RobotGoalSubcontroller::HoldPositionGoal&>(*hold).duration, 2.5);

	tabs->setCurrentIndex(1);
	std::vector<Eigen::VectorXd> announced;
	panel->newJointGoal.connect([&](Eigen::VectorXd q) { announced.push_back(q); });
	const Eigen::VectorXd q = pandaReady();
	// One call both sets the goal and emits newJointGoal once with the same vector.
	panel->onNewJointGoal(q);
	ASSERT_EQ(announced.size(), 1u);
	EXPECT_EQ(announced.front(), q);
	auto goal = panel->currentGoal();
	auto* motion = dynamic_cast<RobotGoalSubcontroller::MotionGoal*>(goal.get());
	ASSERT_TRUE(motion);
	EXPECT_EQ(motion->jointPositions, q);
	// The arm's endpoint is the model's effector, so the stream's tool override is applied on top.
	JointState jointState;
	jointState.position.measured = q;
	// The expected state places the goal instance at q, so its link8 pose is where the arm's
	// flange link ends up.
	RobotState expected(std::shared_ptr<const RobotInstance>(panel->goalInstance()), jointState);
	const auto world_T_link8 = expected.world_T_namedLink("panda_link8");
	ASSERT_TRUE(world_T_link8);
	// Endpoint pose equals link8 times the 100 mm tool, to 1e-9.
	EXPECT_TRUE(posesNear(*world_T_link8 * tool, motion->world_T_endpoint, 1e-9));

	// Wrong sizes never become goals.
	panel->onNewJointGoal(Eigen::VectorXd::Zero(3));
	// A 3-element vector for the 7-joint arm is dropped: the goal stays at q and nothing more is
	// announced.
	EXPECT_EQ(panel->goalJointPos(), q);
	EXPECT_EQ(announced.size(), 1u);
}

TEST_F(RobotGoalSubcontrollerTest, DisplacementsStartFromTheCurrentPoseAndDoNotAddUp)
{
	PanelTestStream stream(streamingRobot);
	// A flange tilted about no principal axis, so that frames with different orientations give different goals.
	Eigen::VectorXd tilted(7);
	tilted << 0.3, -0.5, 0.2, -2.0, 0.1, 1.3, 0.5;
	// The stream publishes the tilted joint state, so the panel's current and goal endpoints both
	// start at start.
	stream.publish(tilted);
	auto panel = makePanel(stream);
	const auto start = panel->world_T_srcEndpoint(Source::Current);
	ASSERT_TRUE(start);

	// Each displacement is measured from start, not from the last goal: 10 mm and then 20 mm gives
	// z + 20, not z + 30.
	for (const double millimetres : {10.0, 20.0})
	{
		SCOPED_TRACE(millimetres);
		DisplacementGoalSubcontroller::Displacement d;
		d.transform.translation() = Eigen::Vector3d(0.0, 0.0, millimetres);
		d.translationFrame = ReferenceFrame::World;
		// The goal comes from the solver, which goalChangesAfter retries when it runs out of time.
		ASSERT_TRUE(goalChangesAfter(*panel, [&] { panel->onDisplacementChanged(d); }));
		Eigen::Isometry3d expected = *start;
		expected.translation().z() += millimetres;
		// Looser tolerances than the exact checks elsewhere, since the pose is the solver's
		// approximation.
		EXPECT_TRUE(posesNear(expected, *panel->world_T_srcEndpoint(Source::Goal), 0.01, 1e-4));
	}

	// A quarter turn about Z keeps the position; the frame says whose Z axis.
	const Eigen::Matrix3d quarterTurn = Eigen::AngleAxisd(M_PI / 2.0, Eigen::Vector3d::UnitZ()).toRotationMatrix();
	// Turns also start from start, so the Flange turn does not carry over into the World turn.
	for (const ReferenceFrame frame : {ReferenceFrame::Flange, ReferenceFrame::World})
	{
		SCOPED_TRACE(ReferenceFrameNames.at(frame));
		DisplacementGoalSubcontroller::Displacement turn;
		turn.transform.linear() = quarterTurn;
		turn.rotationFrame = frame;
		ASSERT_TRUE(goalChangesAfter(*panel, [&] { panel->onDisplacementChanged(turn); }));
		Eigen::Isometry3d turned = *start;
		// A World turn premultiplies the start orientation (about the world's Z axis); a Flange
		// turn postmultiplies it (about the flange's own Z axis). The tilted start keeps the two
		// results apart.
		turned.linear() = frame == ReferenceFrame::World ? Eigen::Matrix3d(quarterTurn * start->linear())
														 : Eigen::Matrix3d(start->linear() * quarterTurn);
		EXPECT_TRUE(posesNear(turned, *panel->world_T_srcEndpoint(Source::Goal), 0.01, 1e-4));
	}
}

TEST_F(RobotGoalSubcontrollerTest, CartesianGoalsThatCannotBeReachedLeaveTheGoalAndSayWhy)
{
	PanelTestStream stream(streamingRobot, Robotics::Testing::pandaHandModel());
	stream.publish();
	auto panel = makePanel(stream);
	auto* endpoints = child<QComboBox>(*panel, "comboBox_endpoint");
	// Saved so the end of the test can show that none of the three refused requests moved the
	// goal.
	const Eigen::VectorXd goal = panel->goalJointPos();
	const Eigen::Isometry3d world_T_tcp = *panel->world_T_srcEndpoint(Source::Current);

	// Out of reach: the solver finds nothing.
	Eigen::Isometry3d far = world_T_tcp;
	// 5000 mm along X, beyond the arm's reach.
	far.translation().x() += 5000.0;
	panel->onNewCartesianGoal(far);
	// The refusal arrives with the solver's answer, so the test waits for exactly one such line.
	EXPECT_TRUE(processEventsUntil([&] { return log->countContaining("No joint positions reach") == 1; }));

	// The effector link is neither the flange nor the TCP entry.
	endpoints->setCurrentText("panda_hand_tcp");
	ASSERT_EQ(endpoints->currentText(), "panda_hand_tcp");
	panel->onNewCartesianGoal(world_T_tcp);
	EXPECT_TRUE(log->contains(
		Log::Error, "", "Endpoint panda_hand_tcp is neither the flange nor the effector; this is not supported at the moment"));

	// A gripper's group takes no Cartesian goal at all.
	child<QComboBox>(*panel, "comboBox_group")->setCurrentText("hand");
	EXPECT_FALSE(child<QWidget>(*panel, "tab_endEffector")->isEnabled());
	panel->onNewCartesianGoal(world_T_tcp);
	EXPECT_EQ(log->countContaining("takes no Cartesian goal"), 1u);
	child<QComboBox>(*panel, "comboBox_group")->setCurrentText("panda_manipulator");
	EXPECT_TRUE(child<QWidget>(*panel, "tab_endEffector")->isEnabled());

	// Allows 100 ms for any late solver answer before the goal is compared with the saved one.
	Robotics::Testing::processEventsFor(std::chrono::milliseconds(100));
	EXPECT_EQ(panel->goalJointPos(), goal);
}

TEST_F(RobotGoalSubcontrollerTest, APoseOutOfReachIsReportedOncePerDragAndForEverySingleRequest)
{
	PanelTestStream stream(streamingRobot);
	stream.publish(pandaReady());
	auto panel = makePanel(stream);
	RobotMatrixTransformer& manipulator = panel->goalStateVisualization()->manipulator();
	Eigen::Isometry3d far = *panel->world_T_srcEndpoint(Source::Current);
	// 5000 mm along X; each move below adds 1 mm in Y, so every pose in both drags is out of
	// reach.
	far.translation().x() += 5000.0;
	// The solver answers in order on its worker: once a request made last is answered, all are.
	auto answered = [&] {
		// Atomic because the callback sets it on the solver's thread while this thread polls it.
		std::atomic<bool> drained{false};
		panel->goalInstance()->inverseKinematicsAsync(
			[&](const auto&) { drained = true; }, Eigen::Isometry3d::Identity(), Eigen::VectorXd());
		return processEventsUntil([&] { return drained.load(); });
	};
	const auto refusals = [&] { return log->countContaining("the goal stays as it was"); };

	// Two drags of ten moves each; with one report per drag the count reads 1 after the first drag
	// and 2 after the second.
	for (int drag = 1; drag <= 2; ++drag)
	{
		for (int move = 0; move < 10; ++move)
		{
			far.translation().y() += 1.0;
			manipulator.moved(far.matrix());
		}
		ASSERT_TRUE(answered());
		EXPECT_EQ(refusals(), static_cast<size_t>(drag)) << "one report for the drag, not one per mouse move";
		// stopped ends the drag, so the next moved call begins a new drag with its own report.
		manipulator.stopped(far.matrix());
	}
	// Each typed request adds its own refusal: 2 from the drags plus 2 here makes 4.
	panel->onNewCartesianGoal(far);
	ASSERT_TRUE(answered());
	panel->onNewCartesianGoal(far);
	ASSERT_TRUE(answered());
	EXPECT_EQ(refusals(), 4u) << "a typed goal is a request of its own";
}

TEST_F(RobotGoalSubcontrollerTest, AGrippersGroupKeepsItsManipulatorHiddenWhenAMotionEnds)
{
	PanelTestStream stream(streamingRobot, Robotics::Testing::pandaHandModel());
	stream.publish();
	auto panel = makePanel(stream);
	// True when any manipulator part is visible.
	const auto handlesShown = [&] {
		for (const auto& part : panel->goalStateVisualization()->manipulator().parts())
			if (part->isVisible())
				return true;
		return false;
	};
	auto group = child<QComboBox>(*panel, "comboBox_group");
	// The panel disables itself while the stream reports a motion and enables itself again when it
	// finishes; both changes arrive through the event loop.
	auto runMotion = [&] {
		stream.motionStarted();
		ASSERT_TRUE(processEventsUntil([&] { return !panel->isEnabled(); }));
		stream.motionFinished();
		ASSERT_TRUE(processEventsUntil([&] { return panel->isEnabled(); }));
	};
	ASSERT_TRUE(handlesShown());
	// Choosing the gripper's group hides every handle.
	group->setCurrentText("hand");
	EXPECT_FALSE(handlesShown());
	runMotion();
	EXPECT_FALSE(handlesShown()) << "the hand's motion must not bring the arm's manipulator back onto a finger";

	group->setCurrentText("panda_manipulator");
	EXPECT_TRUE(handlesShown());
	runMotion();
	EXPECT_TRUE(handlesShown()) << "an arm's manipulator comes back after its motion";
}

TEST_F(RobotGoalSubcontrollerTest, AnswersArrivingAfterThePanelIsGoneAreDropped)
{
	PanelTestStream stream(streamingRobot);
	stream.publish(pandaReady());
	// Holds the goal robot beyond the panel's scope so its solver is still alive to answer.
	std::shared_ptr<RobotInstance> goalRobot;
	{
		auto panel = makePanel(stream);
		goalRobot = panel->goalInstance();
		const Eigen::Isometry3d start = *panel->world_T_srcEndpoint(Source::Current);
		// Twenty requests in 1 mm steps along Y leave answers pending when the panel is destroyed
		// at the end of this scope.
		for (int i = 0; i < 20; ++i)
		{
			Eigen::Isometry3d pose = start;
			pose.translation().y() += i;
			panel->onNewCartesianGoal(pose);
		}
	}
	// The goal robot lives on, so its solver answers every request into the destroyed panel's guard.
	// Set on the solver's thread, read on this one.
	std::atomic<bool> drained{false};
	// Queued after the twenty requests, so when it is answered, all of them are.
	goalRobot->inverseKinematicsAsync([&](const auto&) { drained = true; }, Eigen::Isometry3d::Identity(), Eigen::VectorXd());
	EXPECT_TRUE(processEventsUntil([&] { return drained.load(); }));
	// 50 ms more of event processing lets any queued delivery to the destroyed panel run; the test
	// passes as long as it ends normally.
	Robotics::Testing::processEventsFor(std::chrono::milliseconds(50));
}

TEST_F(RobotGoalSubcontrollerTest, MotionsLockThePanelAndConfigurationCarriesTheManipulatorSizes)
{
	PanelTestStream stream(streamingRobot);
	stream.publish();
	auto panel = makePanel(stream);
	// A running motion disables the panel and hides the goal's coordinate-system marker.
	stream.motionStarted();
	EXPECT_TRUE(processEventsUntil([&] { return !panel->isEnabled(); }));
	EXPECT_FALSE(panel->goalStateVisualization()->coordinateSystem()->object()->isVisible());
	stream.motionFinished();
	EXPECT_TRUE(processEventsUntil([&] { return panel->isEnabled(); }));

	Properties empty;
	// Configuring from empty properties leaves defaults, which configuration then writes out.
	panel->configure(&empty);
	Properties written;
	panel->configuration(&written);
	// The six manipulator size keys with the values expected after an empty configuration.
	const std::pair<const char*, int> defaults[] = {
		{"axis", 2}, {"transOffset", 0}, {"transAxialOffset", 30}, {"rotOffset", 0}, {"radius", 30}, {"radiusDelta", 15}};
	for (const auto& [key, value] : defaults)
	{
		// -1 marks a key that param did not fill.
		int stored = -1;
		EXPECT_TRUE(written.param(key, stored)) << key;
		EXPECT_EQ(stored, value) << key;
	}
}

TEST_F(RobotGoalSubcontrollerTest, StreamWithoutRobotGivesADisabledPanelThatFormsNoGoal)
{
	// The stream offers the usual interfaces but carries no robot.
	PanelTestStream stream(streamingRobot | PanelTestStream::WithoutRobot);
	auto panel = makePanel(stream);
	EXPECT_FALSE(panel->isEnabled());
	// There is no goal instance, but a visualization is still created.
	EXPECT_FALSE(panel->goalInstance());
	ASSERT_TRUE(panel->goalStateVisualization());
	EXPECT_EQ(log->countContaining("needs a robot stream with a robot model"), 1u);

	// Without a robot no motion goal forms, and an error is logged.
	EXPECT_FALSE(panel->currentMotionGoal());
	EXPECT_TRUE(log->contains(Log::Error, "", "Could not fetch current goal state"));
	panel->setGoalToCurrent();
	EXPECT_TRUE(log->contains(Log::Warning, "RobotGoalSubController", "No state nor model available"));
	// Neither call has anything to act on; what follows checks that the panel stays disabled and
	// the goal empty.
	panel->onNewJointGoal(Eigen::VectorXd::Zero(7));
	panel->onNewCartesianGoal(Eigen::Isometry3d::Identity());
	// Asking for an editable panel does not enable it while there is no robot.
	panel->setEditable(true);
	Robotics::Testing::processEventsFor(std::chrono::milliseconds(20));
	EXPECT_FALSE(panel->isEnabled()) << "nothing to edit without a robot";
	EXPECT_EQ(panel->goalJointPos().size(), 0);
}

TEST_F(RobotGoalSubcontrollerTest, MotionGoalTakesTheEndpointWhoseNameSortsFirst)
{
	PanelTestStream stream(streamingRobot, Robotics::Testing::forkedModel());
	stream.publish();
	auto panel = makePanel(stream);
	const auto endpoints = items(child<QComboBox>(*panel, "comboBox_endpoint"));
	// The box lists endpoints in tree order, z_tip before m_tip, yet the motion goal takes m_tip,
	// whose name sorts first.
	ASSERT_EQ(endpoints, (QStringList{"z_tip", "m_tip"})) << "tree order";
	const auto goal = panel->currentMotionGoal();
	ASSERT_TRUE(goal);
	EXPECT_TRUE(posesNear(*panel->world_T_srcLink(Source::Goal, "m_tip"), goal->world_T_endpoint));
	// m_tip sits at y = 200 in the goal state, to 1e-9.
	EXPECT_NEAR(goal->world_T_endpoint.translation().y(), 200.0, 1e-9);
}

TEST_F(RobotGoalSubcontrollerTest, DraggedPoseIsTheTargetOfTheChosenEndpoint)
{
	PanelTestStream stream(streamingRobot);
	Eigen::Isometry3d tool = Eigen::Isometry3d::Identity();
	tool.translation() = Eigen::Vector3d(0.0, 0.0, 100.0);
	// A 100 mm tool along Z, set before publishing, so the TCP entry lies 100 mm beyond
	// panda_link8.
	stream.robotInstance()->set_flange_T_effector_override(tool);
	stream.publish(pandaReady());
	auto panel = makePanel(stream);
	auto* endpoints = child<QComboBox>(*panel, "comboBox_endpoint");

	// Each endpoint gets its own offset from its current pose.
	for (const auto& [endpoint, offset] : {std::pair<const char*, Eigen::Vector3d>{"TCP (Kestrova)", {20.0, -10.0, 15.0}},
			 std::pair<const char*, Eigen::Vector3d>{"panda_link8", {-15.0, 25.0, 5.0}}})
	{
		SCOPED_TRACE(endpoint);
		// Selecting the endpoint first makes both the current pose read below and the drag refer
		// to it.
		endpoints->setCurrentText(endpoint);
		Eigen::Isometry3d dragged = *panel->world_T_srcEndpoint(Source::Current);
		dragged.translation() += offset;
		// A drag in the view goes through the visualization's manipulatorMoved; the goal must
		// place the chosen endpoint at the dragged pose.
		ASSERT_TRUE(goalChangesAfter(*panel, [&] { panel->goalStateVisualization()->manipulatorMoved(dragged); }));
		EXPECT_TRUE(posesNear(dragged, *panel->world_T_srcEndpoint(Source::Goal), 0.01, 1e-4));
	}
}

TEST_F(RobotGoalSubcontrollerTest, GoalRobotFollowsTheStreamRobotsPlacementUntilThePanelGoes)
{
	PanelTestStream stream(streamingRobot);
	stream.publish(pandaReady());
	auto panel = makePanel(stream);
	auto* frames = child<QComboBox>(*panel, "comboBox_frame");
	auto* matrix = child<CartesianGoalSubcontroller>(*panel, "widget_cartesian")->matrixWidget();
	// 20 ms of events let the Cartesian page show the goal before its matrix is read as the World
	// reference.
	Robotics::Testing::processEventsFor(std::chrono::milliseconds(20));
	const Eigen::Matrix4d inWorld = matrix->matrix();

	// Another reference frame: the marker moves and the page's numbers change, the goal does not.
	const Eigen::VectorXd goal = panel->goalJointPos();
	// The ReferenceFrame value is used as the combo index, so the combo lists frames in enum
	// order.
	frames->setCurrentIndex(static_cast<int>(ReferenceFrame::Flange));
	// Nothing has moved the goal yet, so the goal TCP seen from the current flange is the
	// identity.
	EXPECT_TRUE(matrix->matrix().isApprox(Eigen::Matrix4d::Identity(), 1e-9)) << "the goal TCP is the current flange";
	EXPECT_EQ(panel->goalJointPos(), goal);
	frames->setCurrentIndex(static_cast<int>(ReferenceFrame::World));
	// Back in World, the page shows the same matrix as before, to 1e-12.
	EXPECT_TRUE(matrix->matrix().isApprox(inWorld, 1e-12));

	Eigen::Isometry3d moved = Eigen::Isometry3d::Identity();
	moved.translation() = Eigen::Vector3d(500.0, 0.0, 0.0);
	// The change on the stream's instance shows on the goal instance at once, with no event
	// processing.
	stream.robotInstance()->set_world_T_base(moved);
	EXPECT_TRUE(panel->goalInstance()->world_T_base().isApprox(moved));
	Eigen::Isometry3d tool = Eigen::Isometry3d::Identity();
	tool.translation().z() = 50.0;
	stream.robotInstance()->set_flange_T_effector_override(tool);
	ASSERT_TRUE(panel->goalInstance()->flange_T_effector_override());
	EXPECT_TRUE(panel->goalInstance()->flange_T_effector_override()->isApprox(tool));

	const auto goalRobot = panel->goalInstance();
	// Destroying the panel ends the coupling; the goal robot is kept alive by goalRobot.
	panel.reset();
	stream.robotInstance()->set_world_T_base(Eigen::Isometry3d::Identity());
	stream.robotInstance()->set_flange_T_effector_override(std::nullopt);
	EXPECT_TRUE(goalRobot->world_T_base().isApprox(moved)) << "the coupling ended with the panel";
	// Lets any queued event run after the panel is gone.
	Robotics::Testing::processEventsFor(std::chrono::milliseconds(20));
}

TEST_F(RobotGoalSubcontrollerTest, EffectorPoseOfTheMotionGoalIsWhereTheInstancePlacesTheEffector)
{
	// The hand's model has its own tool transform; a tool override replaces it.
	PanelTestStream stream(streamingRobot, Robotics::Testing::pandaHandModel());
	// The tool turns 0.3 rad about Z and sits 5 mm along X and 150 mm along Z from the flange.
	Eigen::Isometry3d tool(Eigen::AngleAxisd(0.3, Eigen::Vector3d::UnitZ()));
	tool.translation() = Eigen::Vector3d(5.0, 0.0, 150.0);
	stream.robotInstance()->set_flange_T_effector_override(tool);
	stream.publish();
	auto panel = makePanel(stream);
	const auto goal = panel->currentMotionGoal();
	ASSERT_TRUE(goal);
	// In the hand model the goal's endpoint is the hand's TCP link.
	EXPECT_EQ(goal->endpoint, "panda_hand_tcp");
	const auto goalState = panel->lastSrcState(Source::Goal);
	// The goal pose is the flange pose times the override, and it is also the effector frame, so
	// the override replaces the model's own tool transform.
	EXPECT_TRUE(posesNear(*goalState->world_T_refFrame(ReferenceFrame::Flange) * tool, goal->world_T_endpoint, 1e-9));
	EXPECT_TRUE(posesNear(*goalState->world_T_refFrame(ReferenceFrame::Effector), goal->world_T_endpoint, 1e-9));
}

}  // namespace
