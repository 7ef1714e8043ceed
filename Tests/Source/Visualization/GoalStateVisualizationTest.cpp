/*
 * Tests GoalStateVisualization, the goal robot's ghost together with its drag manipulator,
 * coordinate system and TCP cross, inside a real GL view. The fixture gives a simulated Panda with
 * a hand and a separate goal RobotInstance on the same model. Tests drive the manipulator with
 * synthetic Qt mouse events or manipulator events, connect to manipulatorMoved and
 * goalStateChanged, and read back poses, visibility and rendered pixels. Several checks wait with
 * processEventsUntil, since TCP-cross updates and IK answers arrive through the event loop.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include <QApplication>
#include <QTest>

#include "Host/Render/GlInPlaneTransformer.h"
#include "Host/Render/GlMesh.h"
#include "Host/Render/GlRotationTransformer.h"
#include "Host/Render/GlTranslationTransformer.h"
#include "Host/Render/GlVolumeView.h"
#include "Host/Render/ImageView3D.h"
#include "Host/Signals/SignalReceiver.h"
#include "Source/Common/EndpointNames.h"
#include "Source/Common/ReferenceFrame.h"
#include "Source/Franka/FakeFrankaControlStreams.h"
#include "Source/Model/RobotModel.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/Visualization/GoalStateVisualization.h"
#include "Source/Visualization/RobotMatrixTransformer.h"
#include "Source/Visualization/RobotVisualization.h"
#include "Source/Visualization/RobotVisualizationSubcontroller.h"
#include "Tests/Host/Render/GlTestSupport.h"
#include "Tests/Source/RobotModel/ModelFixtures.h"
#include "Tests/Source/Visualization/PanelTestSupport.h"
#include "Tests/TestSupport/ProcessEventsUntil.h"
#include "Tests/TestSupport/TemporaryDirectory.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;
using Kestrova::Robotics::Testing::saveScreenshot;
using Kestrova::Testing::processEventsUntil;

namespace {

// Passes when either Eigen's relative isApprox or the absolute Frobenius norm of the difference is
// within tolerance; the relative test alone grows lenient for large millimetre translations and
// fails near zero.
bool near(const Eigen::Isometry3d& a, const Eigen::Isometry3d& b, double tolerance = 1e-6)
{
	return a.matrix().isApprox(b.matrix(), tolerance) || (a.matrix() - b.matrix()).norm() < tolerance;
}

/// A simulated Panda with hand, and a goal robot of its own as the goal panel keeps one.
class GoalStateVisualizationTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		std::string reason;
		// GL tests are skipped, not failed, when no display is available.
		if (!Kestrova::Testing::glApplication(&reason))
			GTEST_SKIP() << "No display for GL tests: " << reason;
		Robotics::Testing::usePathHandlers();
		ASSERT_TRUE(panda.init());
		// The goal instance shares the Panda's model but not its instance, so goal changes never
		// move the simulated robot.
		goalInstance = std::make_shared<RobotInstance>(panda.robotModel());
		view = std::make_unique<ImageView3D>();
	}

	// Only the measured joint positions are filled; every other field of the joint state keeps its
	// default.
	RobotState stateAt(const Eigen::VectorXd& joints) const
	{
		JointState jointState;
		jointState.position.measured = joints;
		return RobotState(goalInstance, jointState);
	}

	// Keeps the manipulator parts whose GL object has the given type, checked with dynamic_cast.
	template <typename Part>
	static std::vector<InteractiveObject*> partsOf(RobotMatrixTransformer& manipulator)
	{
		std::vector<InteractiveObject*> found;
		for (const auto& part : manipulator.parts())
			if (dynamic_cast<Part*>(part->glObject()))
				found.push_back(part.get());
		return found;
	}

	FakeFrankaHandControlStream panda;
	std::shared_ptr<RobotInstance> goalInstance;
	std::unique_ptr<ImageView3D> view;
};

}  // namespace

TEST_F(GoalStateVisualizationTest, DraggingTheZArrowMovesTheGoalRobotThroughInverseKinematics)
{
	RobotVisualizationSubcontroller live(&panda, view.get());
	GoalStateVisualization goal(goalInstance, nullptr);
	goal.init(view.get(), true);
	goal.setEndpoint(TCP_KESTROVA);

	// The goal panel's part: a dragged pose becomes a goal state through the goal
	// robot's inverse kinematics, answered in order on the solver thread. The solver
	// has a wall-clock budget that a loaded machine can exhaust; the last answer
	// says whether the latest pose was reached.
	SignalReceiver panel;
	std::atomic<int> requests{0}, answered{0};
	std::atomic<bool> lastAnswerFailed{false};
	Eigen::Isometry3d lastDragged = Eigen::Isometry3d::Identity();
	// Each request seeds IK with the current goal joints; a reached answer becomes the new goal,
	// and every answer, reached or not, is counted and records whether it failed.
	const auto requestGoal = [&](const Eigen::Isometry3d& world_T_tcp) {
		++requests;
		const Eigen::VectorXd seed = goal.currentGoalState()->jointState.position.measured;
		goalInstance->inverseKinematicsAsync(
			[&](const std::optional<RobotInstance::IkResult>& result) {
				const bool reached = result && result->hasValue();
				if (reached)
					goal.setGoalState(stateAt(result->value()));
				lastAnswerFailed = !reached;
				++answered;
			},
			world_T_tcp, seed);
	};
	// Each pose emitted during the drag is remembered and turned into an IK request.
	goal.manipulatorMoved.connect(&panel, [&](Eigen::Isometry3d world_T_tcp) {
		lastDragged = world_T_tcp;
		requestGoal(world_T_tcp);
	});

	Eigen::VectorXd start = goal.currentGoalState()->jointState.position.measured;
	// Only the seven arm joints are set; the hand joints keep their values.
	start.head(7) << 0.0, -0.3, 0.0, -2.2, 0.0, 1.9, 0.785;
	goal.setGoalState(stateAt(start));
	const Eigen::Isometry3d tcpBefore = *goal.world_T_TCP_current();
	EXPECT_TRUE(near(Eigen::Isometry3d(goal.manipulator().matrix()), tcpBefore));

	GL::Camera camera;
	// The camera aims halfway between the TCP and a point 500 mm above the origin, so both the arm
	// and the arrow are in view.
	camera.setTarget(0.5 * (tcpBefore.translation() + Eigen::Vector3d(0, 0, 500)));
	camera.setDistance(2300.0);
	camera.setAzimuth(-0.9);
	camera.setElevation(0.3);
	view->setCamera(camera);
	saveScreenshot(Kestrova::Testing::renderView(*view, 640, 480), "goal-drag-before");

	// The Z arrow is aligned with the world (the goal frame marker sits at the base).
	InteractiveObject* zArrow = nullptr;
	// The Z arrow is the translation part whose axis() is 2.
	for (InteractiveObject* part : partsOf<GlTranslationTransformer>(goal.manipulator()))
		if (static_cast<GlTranslationTransformer*>(part->glObject())->axis() == 2)
			zArrow = part;
	ASSERT_TRUE(zArrow);
	auto* arrow = static_cast<GlTranslationTransformer*>(zArrow->glObject());
	EXPECT_TRUE(arrow->worldAxis().isApprox(Eigen::Vector3d::UnitZ(), 1e-9));
	// The grab point lies 70% along the shaft beyond its axial offset; w = 1 makes the frame's
	// translation apply.
	const Eigen::Vector3d grab =
		(arrow->world_T_axisFrame() * Eigen::Vector4d(0, 0, arrow->axialOffset() + 0.7 * arrow->length(), 1)).head<3>();
	const auto grabPixel = view->project(grab);
	// Projecting a point 80 mm higher gives a screen drag that corresponds to roughly 80 mm of
	// world motion along Z.
	const auto upPixel = view->project(grab + Eigen::Vector3d(0, 0, 80));
	ASSERT_TRUE(grabPixel && upPixel);
	const QPoint from(static_cast<int>(std::lround(grabPixel->x())), static_cast<int>(std::lround(grabPixel->y())));
	const QPoint to(static_cast<int>(std::lround(upPixel->x())), static_cast<int>(std::lround(upPixel->y())));

	QWindow* window = view->windowHandle();
	ASSERT_TRUE(window);
	QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
	// Five moves of a fifth of the way each, with events processed after each so that every move
	// reaches the manipulator.
	for (int i = 1; i <= 5; ++i)
	{
		QTest::mouseMove(window, from + (to - from) * i / 5);
		QApplication::processEvents();
	}
	// At least three of the five moves must produce requests.
	EXPECT_GE(requests.load(), 3) << "the drag's mouse moves reach the manipulator";
	ASSERT_TRUE(processEventsUntil([&] { return answered.load() == requests.load(); }));
	// As a user holding the arrow still, ask for the last dragged pose again when the solver gave up on it.
	for (int attempt = 0; attempt < 5 && lastAnswerFailed; ++attempt)
	{
		requestGoal(lastDragged);
		ASSERT_TRUE(processEventsUntil([&] { return answered.load() == requests.load(); }));
	}
	ASSERT_FALSE(lastAnswerFailed) << "the solver reaches the dragged pose";
	QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, to);
	ASSERT_TRUE(processEventsUntil([&] { return answered.load() == requests.load(); }));

	// The goal robot reached the dragged pose: its TCP went up by about 80 mm, its
	// orientation stayed, and the manipulator snapped to the new goal on release.
	const Eigen::Isometry3d tcpAfter = *goal.world_T_TCP_current();
	// The TCP must rise 80 ± 4 mm, drift at most 1 mm sideways and keep its rotation.
	EXPECT_NEAR(tcpAfter.translation().z() - tcpBefore.translation().z(), 80.0, 4.0);
	EXPECT_NEAR((tcpAfter.translation() - tcpBefore.translation()).head<2>().norm(), 0.0, 1.0);
	EXPECT_TRUE(tcpAfter.rotation().isApprox(tcpBefore.rotation(), 1e-3));
	EXPECT_TRUE(near(Eigen::Isometry3d(goal.manipulator().matrix()), tcpAfter, 1e-6));
	EXPECT_TRUE(processEventsUntil([&] { return goal.tcpPoint()->object()->point().isApprox(tcpAfter.translation(), 1e-9); }))
		<< "the TCP cross follows the goal on the GUI thread";
	saveScreenshot(Kestrova::Testing::renderView(*view, 640, 480), "goal-drag-after");
	// Disconnecting before the captured locals go away keeps late signals from reaching them.
	panel.disconnectAll();
}

TEST_F(GoalStateVisualizationTest, ReleasingADragWhoseGoalWasNotTakenSnapsBackToTheGoal)
{
	GoalStateVisualization goal(goalInstance, nullptr);
	goal.init(view.get(), true);
	const Eigen::Matrix4d atGoal = goal.manipulator().matrix();
	std::vector<Eigen::Isometry3d> moved;
	SignalReceiver receiver;
	goal.manipulatorMoved.connect(&receiver, [&](Eigen::Isometry3d pose) { moved.push_back(pose); });

	TransformerManipulatorEvent event;
	event.type = TransformerManipulatorEvent::Move;
	event.matrix = atGoal;
	// Entry (2, 3) of the matrix is the z translation, so the event moves the handles 50 mm up.
	event.matrix(2, 3) += 50.0;
	goal.manipulator().onManipulatorEvent(nullptr, &event);
	ASSERT_EQ(moved.size(), 1u);
	EXPECT_EQ(moved[0].matrix(), event.matrix);
	EXPECT_EQ(goal.manipulator().matrix(), event.matrix) << "the signal comes after the host moved the handles";

	event.type = TransformerManipulatorEvent::Stop;
	// Nothing set a new goal from the move, so Stop must put the handles back at the goal pose.
	goal.manipulator().onManipulatorEvent(nullptr, &event);
	EXPECT_EQ(goal.manipulator().matrix(), atGoal);
	receiver.disconnectAll();
}

TEST_F(GoalStateVisualizationTest, EndpointsPlaceTheManipulatorAtALinkOrAtTheTcp)
{
	GoalStateVisualization goal(goalInstance, nullptr);
	goal.init(view.get(), true);
	const RobotState state = *goal.currentGoalState();
	// Before setEndpoint the manipulator sits at the default endpoint link's world pose.
	EXPECT_TRUE(near(Eigen::Isometry3d(goal.manipulator().matrix()), *state.world_T_namedLink(goal.endpoint())));

	goal.setEndpoint(TCP_KESTROVA);
	// The TCP is the flange pose followed by the instance's flange-to-effector transform.
	const Eigen::Isometry3d tcp = *state.world_T_refFrame(ReferenceFrame::Flange) * goalInstance->flange_T_effector();
	EXPECT_TRUE(near(*goal.world_T_goal_current(), tcp));
	EXPECT_TRUE(near(Eigen::Isometry3d(goal.manipulator().matrix()), tcp));

	// An override of the effector moves the TCP at once and reports a new goal.
	int goalChanges = 0;
	SignalReceiver receiver;
	goal.goalStateChanged.connect(&receiver, [&](bool) { ++goalChanges; });
	// The override lengthens the tool by 50 mm along the effector's z.
	const Eigen::Isometry3d longerTool = goalInstance->flange_T_effector() * Eigen::Translation3d(0, 0, 50);
	goalInstance->set_flange_T_effector_override(longerTool);
	// Exactly one goalStateChanged is expected for the override.
	EXPECT_EQ(goalChanges, 1);
	EXPECT_TRUE(
		near(Eigen::Isometry3d(goal.manipulator().matrix()), *state.world_T_refFrame(ReferenceFrame::Flange) * longerTool));
	// Clearing the override must bring the TCP back to the first pose.
	goalInstance->set_flange_T_effector_override(std::nullopt);
	EXPECT_TRUE(near(*goal.world_T_TCP_current(), tcp)) << "back to the model's own tool";

	const Eigen::Matrix4d before = goal.manipulator().matrix();
	// An unknown endpoint yields no goal pose and leaves the handles where they were.
	goal.setEndpoint("no such link");
	EXPECT_FALSE(goal.world_T_goal_current());
	EXPECT_EQ(goal.manipulator().matrix(), before);
	receiver.disconnectAll();
}

TEST_F(GoalStateVisualizationTest, PartsAreShownAndHiddenByFlagsWithoutTouchingTheVisibleFlag)
{
	GoalStateVisualization goal(goalInstance, nullptr);
	// show and hide return false until init gives the manipulator a view.
	EXPECT_FALSE(goal.show()) << "the manipulator refuses before it has a view";
	EXPECT_FALSE(goal.hide());
	goal.init(view.get(), false);
	EXPECT_TRUE(goal.isVisible()) << "the active-group refresh at the end of init shows it";
	const auto& objects = view->volumeView()->objects();
	// Any GlMesh in the view counts as the ghost, since this test adds no other meshes.
	auto ghostShown = [&] {
		for (GlObject* object : objects)
			if (dynamic_cast<GlMesh*>(object))
				return true;
		return false;
	};
	EXPECT_TRUE(ghostShown());

	using Flag = GoalStateVisualization::ComponentsFlag;
	// Hiding only the Robot component removes the ghost meshes, while isVisible stays true.
	EXPECT_TRUE(goal.hide(GoalStateVisualization::Components(Flag::Robot)));
	EXPECT_FALSE(ghostShown());
	EXPECT_TRUE(goal.isVisible());
	EXPECT_TRUE(goal.show(GoalStateVisualization::Components(Flag::Robot)));
	EXPECT_TRUE(ghostShown());

	// A non-editable goal hides every manipulator part but keeps the coordinate system and the
	// ghost.
	goal.setEditable(false);
	for (const auto& part : goal.manipulator().parts())
		EXPECT_FALSE(part->isVisible());
	EXPECT_TRUE(goal.coordinateSystem()->isVisible());
	EXPECT_TRUE(ghostShown());
	goal.setEditable(true);
	for (const auto& part : goal.manipulator().parts())
		EXPECT_TRUE(part->isVisible());

	// Hidden, a new goal still moves the TCP cross but leaves it invisible.
	ASSERT_TRUE(goal.hide());
	EXPECT_FALSE(ghostShown());
	Eigen::VectorXd joints = goal.currentGoalState()->jointState.position.measured;
	joints[0] += 0.3;
	goal.setGoalState(stateAt(joints));
	const Eigen::Vector3d tcp = goal.world_T_TCP_current()->translation();
	// The TCP cross moves through the event loop, hence the wait; it must follow the new goal
	// while staying invisible.
	ASSERT_TRUE(processEventsUntil([&] { return goal.tcpPoint()->object()->point().isApprox(tcp, 1e-9); }));
	EXPECT_FALSE(goal.tcpPoint()->isVisible());
}

TEST_F(GoalStateVisualizationTest, ActiveGroupLinksAreOrangeAndTheOthersFaint)
{
	GoalStateVisualization goal(goalInstance, nullptr);
	goal.init(view.get(), true);
	int orange = 0, faint = 0;
	for (GlObject* object : view->volumeView()->objects())
		if (auto* mesh = dynamic_cast<GlMesh*>(object))
		{
			// Opaque meshes belong to the active group and get a flat orange colour with vertex
			// colours off; the others must have alpha 0.2.
			if (mesh->alpha() == 1.0f)
			{
				EXPECT_TRUE(mesh->diffuseColor().isApprox(Eigen::Vector3f(245.0f, 141.0f, 66.0f) / 255.0f));
				EXPECT_FALSE(mesh->vertexColorsEnabled());
				++orange;
			}
			else
			{
				EXPECT_FLOAT_EQ(mesh->alpha(), 0.2f);
				++faint;
			}
		}
	EXPECT_GE(orange, 7) << "the arm's links";
	EXPECT_GE(faint, 1) << "the hand is not in the arm's group";
}

TEST_F(GoalStateVisualizationTest, WithoutInstanceOnlyTheManipulatorExists)
{
	// Without an instance, every robot-dependent part and accessor stays empty; after init, only
	// the manipulator's parts are registered as interactive objects.
	GoalStateVisualization goal(nullptr, nullptr);
	EXPECT_FALSE(goal.ghost());
	EXPECT_FALSE(goal.coordinateSystem());
	EXPECT_FALSE(goal.tcpPoint());
	EXPECT_FALSE(goal.currentGoalState());
	EXPECT_FALSE(goal.world_T_TCP_current());
	goal.init(view.get(), true);
	EXPECT_EQ(view->interactiveObjects().size(), goal.manipulator().parts().size());
	const auto all = GoalStateVisualization::Components(0x3f);
	EXPECT_TRUE(goal.hide(all));
	EXPECT_TRUE(goal.show(all));
	goal.setEditable(false);
	// A goal state given after construction is stored even though no instance was given.
	goal.setGoalState(RobotState(goalInstance));
	EXPECT_TRUE(goal.currentGoalState()) << "a goal given later is kept";
}

TEST_F(GoalStateVisualizationTest, PostedTcpUpdatesOfADestroyedVisualizationDoNothing)
{
	auto goal = std::make_unique<GoalStateVisualization>(goalInstance, nullptr);
	goal->init(view.get(), true);
	// Twenty goal changes queue TCP-cross updates; the object is destroyed before they run, and
	// processEvents must then run them harmlessly and leave the view empty.
	for (int i = 0; i < 20; ++i)
	{
		Eigen::VectorXd joints = goal->currentGoalState()->jointState.position.measured;
		joints[0] = 0.01 * i;
		goal->setGoalState(stateAt(joints));
	}
	goal.reset();
	QApplication::processEvents();
	EXPECT_TRUE(view->interactiveObjects().empty());
	EXPECT_TRUE(view->volumeView()->objects().empty());
}

TEST_F(GoalStateVisualizationTest, AnActiveGroupWithoutEndpointFailsWithItsNameAndWhatToDo)
{
	Kestrova::Testing::TemporaryDirectory directory;
	directory.write("custom.urdf", Robotics::Testing::customUrdf);
	// The SRDF adds an empty group named nothing next to the arm chain.
	directory.write("custom.srdf", R"(<?xml version="1.0"?>
<robot name="custom">
  <group name="arm"><chain base_link="base" tip_link="tip"/></group>
  <group name="nothing"/>
</robot>
)");
	const auto model = std::make_shared<RobotModel>(
		RobotModel::loadFromFiles(directory.path(), "custom.urdf", "custom.srdf", "arm", {"base", "tip", "tip"}));
	auto instance = std::make_shared<RobotInstance>(model);
	// With the empty group active, the constructor must throw out_of_range with this exact
	// message.
	ASSERT_TRUE(instance->setActiveGroup("nothing", nullptr));
	try
	{
		GoalStateVisualization goal(instance, nullptr);
		FAIL() << "a goal manipulator needs an endpoint";
	}
	catch (const std::out_of_range& error)
	{
		EXPECT_EQ(std::string(error.what()),
			"The active group 'nothing' has no endpoint to place the goal manipulator at; choose a planning group that "
			"contains links.");
	}
	EXPECT_TRUE(instance->setActiveGroup("arm", nullptr));
	GoalStateVisualization goal(instance, nullptr);
	// With the arm chain active, the endpoint becomes the chain's tip link.
	EXPECT_EQ(goal.endpoint(), "tip");
}

TEST_F(GoalStateVisualizationTest, TheGoalRobotOverTheRobotAtTheSamePoseShowsNoStripes)
{
	// The robot at rest after a motion: its joints differ from the goal's by what
	// the controller leaves, far below what the depth buffer tells apart. The live
	// robot is drawn blue here, so that every pixel tells which robot won it.
	const Eigen::VectorXd goalJoints = RobotState(goalInstance).jointState.position.measured;
	Eigen::VectorXd liveJoints = goalJoints;
	for (Eigen::Index i = 0; i < liveJoints.size(); ++i)
		liveJoints[i] += (i % 2 ? 1e-9 : -1e-9);
	JointState liveJointState;
	liveJointState.position.measured = liveJoints;
	RobotVisualization live(RobotState(panda.robotInstance(), liveJointState), nullptr);
	live.setOutputView(view->volumeView());
	// The live robot is drawn blue and hidden while the ghost-only image is rendered.
	live.adjustMeshes([](GlMesh& mesh) { mesh.setMaterialColors({0.1f, 0.2f, 1.0f}, {0.1f, 0.2f, 1.0f}, {0, 0, 0}, 0.0f); });
	live.hide();

	GoalStateVisualization goal(goalInstance, nullptr);
	goal.init(view.get(), true);
	goal.setEditable(false);
	// Hiding the coordinate system and TCP cross leaves the ghost arm as the only orange source.
	goal.hide(GoalStateVisualization::Components(GoalStateVisualization::ComponentsFlag::CoordinateSystem) |
		GoalStateVisualization::ComponentsFlag::TcpPoint);
	goal.setGoalState(stateAt(goalJoints));
	const QImage ghostOnly = Kestrova::Testing::renderView(*view, 480, 480);

	live.show();
	const QImage both = Kestrova::Testing::renderView(*view, 480, 480);
	saveScreenshot(both, "goal-over-robot-at-rest");
	int orange = 0, blueInsideOrange = 0;
	for (int y = 0; y < both.height(); ++y)
		for (int x = 0; x < both.width(); ++x)
		{
			const QColor g = ghostOnly.pixelColor(x, y);
			// A pixel counts as ghost when red exceeds blue by more than 80 in the ghost-only
			// image, and as won by the live robot when blue exceeds red by more than 40 in the
			// combined one.
			if (!(g.red() > g.blue() + 80))
				continue;
			++orange;
			const QColor c = both.pixelColor(x, y);
			blueInsideOrange += c.blue() > c.red() + 40 ? 1 : 0;
		}
	EXPECT_GT(orange, 5000) << "the goal arm covers a good part of the view";
	// Silhouette pixels may mix; stripes would take a large share.
	EXPECT_LE(blueInsideOrange, orange / 200) << blueInsideOrange << " of " << orange << " goal pixels show the robot";
	live.hide();
}
