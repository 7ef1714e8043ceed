/*
 * Tests the panel that draws a simulated Panda in a 3D view, together with its base glyph and TCP
 * point. A published state is drawn only when strictly more than 10 ms have passed since the last
 * drawn one, measured on a clock the tests replace through setClock. A state that changes nothing
 * asks for a frame, which the view then skips. Other tests cover the check boxes, panels without a
 * stream or robot, destruction while states arrive, and a tool mesh that fails to load.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QSignalSpy>

#include "Host/Core/Log.h"
#include "Host/Geometry/Mesh.h"
#include "Host/Render/GlVolumeView.h"
#include "Host/Render/ImageView3D.h"
#include "Source/Common/ReferenceFrame.h"
#include "Source/Franka/FakeFrankaControlStreams.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/Visualization/RobotVisualization.h"
#include "Source/Visualization/RobotVisualizationSubcontroller.h"
#include "Tests/Host/Render/GlTestSupport.h"
#include "Tests/Source/Visualization/PanelTestSupport.h"
#include "Tests/TestSupport/ProcessEventsUntil.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;
using namespace std::chrono_literals;

namespace {

class RobotVisualizationSubcontrollerTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		std::string reason;
		if (!Kestrova::Testing::glApplication(&reason))
			GTEST_SKIP() << "No display for GL tests: " << reason;
		Robotics::Testing::usePathHandlers();
		view = std::make_unique<ImageView3D>();
	}

	/// The simulated robot's joints with joint 0 turned by the angle.
	Eigen::VectorXd jointsTurnedBy(double angle) const
	{
		// The robot's default joints, so that poses differ only in joint 0.
		Eigen::VectorXd joints = RobotState(panda.robotInstance()).jointState.position.measured;
		joints[0] = angle;
		return joints;
	}

	Eigen::Vector3d tcpAt(const Eigen::VectorXd& joints) const
	{
		JointState jointState;
		jointState.position.measured = joints;
		const RobotState state(panda.robotInstance(), jointState);
		// The point the TCP marker must show: the flange pose at these joints times the instance's
		// flange_T_effector.
		return (*state.world_T_refFrame(ReferenceFrame::Flange) * panda.robotInstance()->flange_T_effector()).translation();
	}

	/// Whether every mesh of the drawn robot sits where a robot drawn at the
	/// joints puts the same geometry.
	static bool sameMeshPoses(RobotVisualization& drawn, RobotVisualization& reference)
	{
		// Meshes are paired by vertex count and world pose, in any order. An empty drawing never
		// matches, so a robot that draws nothing fails.
		const auto a = drawn.meshes(), b = reference.meshes();
		if (a.size() != b.size() || a.empty())
			return false;
		for (const auto& mesh : a)
		{
			bool found = false;
			for (const auto& other : b)
				found = found ||
					(mesh->numberOfVertices() == other->numberOfVertices() &&
						mesh->matrixToWorld().isApprox(other->matrixToWorld(), 1e-9));
			if (!found)
				return false;
		}
		return true;
	}

	FakeFrankaControlStream panda;
	std::unique_ptr<ImageView3D> view;
};

}  // namespace

TEST_F(RobotVisualizationSubcontrollerTest, AtMostOneStatePerTenMillisecondsIsDrawn)
{
	ASSERT_TRUE(panda.init());
	RobotVisualizationSubcontroller panel(&panda, view.get());
	const auto origin = std::chrono::steady_clock::time_point(1000s);
	std::chrono::steady_clock::time_point now = origin;
	panel.setClock([&] { return now; });
	// Used only to work out where each mesh belongs for a given joint state.
	RobotVisualization reference(panda.robotInstance(), nullptr);

	struct Row
	{
		std::chrono::microseconds publishedAt;  // after the first state
		bool drawn;
	};
	// Strictly more than 10 ms after the last state drawn; dropped states are not kept for later.
	const std::vector<Row> rows = {
		{0us, true},  // the first one always
		{5000us, false},
		{10000us, false},  // exactly 10 ms is not enough
		{10001us, true},
		{15000us, false},
		{20500us, true},
		{25000us, false},
		{31000us, true},
	};
	// Traced: 10001 − 0 > 10000 is drawn; 15000 − 10001 = 4999 is not; 20500 − 10001 = 10499 is
	// drawn; 25000 − 20500 = 4500 is not; 31000 − 20500 = 10500 is drawn.
	int lastDrawn = -1;
	for (size_t i = 0; i < rows.size(); ++i)
	{
		now = origin + rows[i].publishedAt;
		// Row i turns joint 0 to 0.05 (i + 1) rad, so every row has a pose of its own.
		const Eigen::VectorXd joints = jointsTurnedBy(0.05 * static_cast<double>(i + 1));
		panda.setJointPositions(joints);  // publishes on this thread
		QApplication::processEvents();
		if (rows[i].drawn)
			lastDrawn = static_cast<int>(i);
		ASSERT_GE(lastDrawn, 0);
		// The expected picture is the pose of the last drawn row, not of the latest published
		// state.
		const Eigen::VectorXd shown = jointsTurnedBy(0.05 * (lastDrawn + 1));
		JointState jointState;
		jointState.position.measured = shown;
		reference.setRobotState(RobotState(panda.robotInstance(), jointState));
		EXPECT_TRUE(sameMeshPoses(*panel.robotVisualization(), reference)) << "row " << i;
		// The TCP marker also follows the drawn state.
		EXPECT_TRUE(panel.tcpPoint()->object()->point().isApprox(tcpAt(shown), 1e-9)) << "row " << i;
	}
}

TEST_F(RobotVisualizationSubcontrollerTest, GlyphAndTcpFollowTheirCheckBoxesTheBaseAndTheTool)
{
	ASSERT_TRUE(panda.init());
	RobotVisualizationSubcontroller panel(&panda, view.get());
	QSignalSpy changed(&panel, &RobotVisualizationSubcontroller::changed);
	EXPECT_FALSE(panel.baseCoordinateSystem()->isVisible());
	EXPECT_FALSE(panel.tcpPoint()->isVisible());
	EXPECT_EQ(panel.baseCoordinateSystem()->object()->scaling(), 100.0);

	panel.coordSystemCheckBox()->setChecked(true);
	EXPECT_TRUE(panel.baseCoordinateSystem()->isVisible());
	EXPECT_EQ(changed.count(), 1);
	panel.tcpCheckBox()->setChecked(true);
	EXPECT_TRUE(panel.tcpPoint()->isVisible());
	// changed counts redraw requests: the base box asks for one, the TCP box does not.
	EXPECT_EQ(changed.count(), 1) << "the TCP box redraws nothing by itself";
	panel.hideAll();
	EXPECT_TRUE(panel.baseCoordinateSystem()->isVisible()) << "hideAll hides the robot and the panel only";
	EXPECT_TRUE(panel.tcpPoint()->isVisible());
	panel.showAll();

	// Moving the base moves the glyph and the robot with its TCP.
	const Eigen::Isometry3d world_T_base(Eigen::Translation3d(200, -100, 50) * Eigen::AngleAxisd(0.5, Eigen::Vector3d::UnitZ()));
	// The base moves without a new state, and the glyph and TCP must follow at once.
	panda.robotInstance()->set_world_T_base(world_T_base);
	EXPECT_TRUE(panel.baseCoordinateSystem()->matrix().isApprox(world_T_base.matrix()));
	const Eigen::VectorXd joints = panda.jointPositions();
	EXPECT_TRUE(panel.tcpPoint()->object()->point().isApprox(tcpAt(joints), 1e-9));

	// Clearing a tool override puts the TCP on the flange until the next state.
	const auto flange = RobotState(*panda.lastRobotState()).world_T_refFrame(ReferenceFrame::Flange);
	ASSERT_TRUE(flange);
	panda.robotInstance()->set_flange_T_effector_override(Eigen::Isometry3d(Eigen::Translation3d(0, 0, 300)));
	EXPECT_TRUE(panel.tcpPoint()->object()->point().isApprox((*flange * Eigen::Translation3d(0, 0, 300)).translation(), 1e-9));
	// Called as if the override had been cleared, which puts the marker on the flange itself.
	panel.onFlange_T_EffectorChanged(std::nullopt);
	EXPECT_TRUE(panel.tcpPoint()->object()->point().isApprox(flange->translation(), 1e-9));
}

TEST_F(RobotVisualizationSubcontrollerTest, PanelsWithoutStreamOrInstanceSayWhyAndStayUsable)
{
	Log::ScopedCapture log;
	FakeFrankaControlStream withoutInstance;  // not initialised: no robot yet
	// Runs once with no stream and once with a stream that has no robot yet. Each construction
	// logs one error, hence two in total, and each panel leaves nothing in the view.
	for (RobotStateStream* stream : {static_cast<RobotStateStream*>(nullptr), static_cast<RobotStateStream*>(&withoutInstance)})
	{
		auto panel = std::make_unique<RobotVisualizationSubcontroller>(stream, view.get());
		EXPECT_FALSE(panel->robotVisualization());
		panel->showAll();
		panel->coordSystemCheckBox()->setChecked(true);
		panel->tcpCheckBox()->setChecked(true);
		panel->hideAll();
		panel.reset();
	}
	EXPECT_EQ(log->texts(Log::Error, "RobotVisualizationSubcontroller").size(), 2u);
	EXPECT_TRUE(log->contains(Log::Error, "RobotVisualizationSubcontroller", "no stream provided"));
	EXPECT_TRUE(view->volumeView()->objects().empty());
}

TEST_F(RobotVisualizationSubcontrollerTest, APanelDestroyedWhileTheRobotPublishesIsLeftAlone)
{
	ASSERT_TRUE(panda.init());
	ASSERT_TRUE(panda.open());
	ASSERT_TRUE(panda.start());  // the stream worker publishes every millisecond
	// Five panels in turn, each living about 15 ms while states come from the worker thread, then
	// destroyed while states keep coming. The processEvents after reset runs whatever was still
	// queued.
	for (int round = 0; round < 5; ++round)
	{
		auto panel = std::make_unique<RobotVisualizationSubcontroller>(&panda, view.get());
		for (int i = 0; i < 5; ++i)
		{
			QApplication::processEvents();
			std::this_thread::sleep_for(3ms);
		}
		panel.reset();
		QApplication::processEvents();
	}
	EXPECT_TRUE(view->volumeView()->objects().empty());
	EXPECT_TRUE(panda.stop());
}

TEST_F(RobotVisualizationSubcontrollerTest, AToolMeshThatFailsToLoadIsReportedAndTheRobotStillDrawn)
{
	Log::ScopedCapture log;
	ASSERT_TRUE(panda.init());
	RobotInstance::AttachedObject tool;
	// No file exists here; the panel must log the failure and leave the tool out.
	tool.meshPath = "/nonexistent/gripper.stl";
	panda.robotInstance()->addAttachedObject(tool);
	RobotVisualizationSubcontroller panel(&panda, view.get());
	EXPECT_TRUE(
		log->contains(Log::Error, "", "Mesh with path '/nonexistent/gripper.stl' could not be found and won't be displayed."));
	ASSERT_TRUE(panel.robotVisualization());
	EXPECT_FALSE(panel.robotVisualization()->meshes().empty());
	// The robot is still drawn and its TCP still follows new states.
	const Eigen::VectorXd joints = jointsTurnedBy(0.4);
	panda.setJointPositions(joints);
	QApplication::processEvents();
	EXPECT_TRUE(panel.tcpPoint()->object()->point().isApprox(tcpAt(joints), 1e-9));
}

TEST_F(RobotVisualizationSubcontrollerTest, StatesThatChangeNothingDrawNoFrame)
{
	ASSERT_TRUE(panda.init());
	RobotVisualizationSubcontroller panel(&panda, view.get());
	panel.coordSystemCheckBox()->setChecked(true);
	panel.tcpCheckBox()->setChecked(true);
	// Each state below is 11 ms after the last, more than the 10 ms limit, so every state is
	// taken.
	auto now = std::chrono::steady_clock::time_point(1000s);
	panel.setClock([&] { return now; });
	const Eigen::VectorXd resting = jointsTurnedBy(0.1);
	panda.setJointPositions(resting);
	QApplication::processEvents();
	// One frame is rendered first, so the frame count below starts from a drawn robot.
	Kestrova::Testing::renderView(*view);

	// An idle robot goes on publishing its state; every one is taken (11 ms apart).
	const int frames = view->frameCount();
	for (int i = 0; i < 5; ++i)
	{
		now += 11ms;
		const int skipped = view->skippedUpdateCount();
		panda.setJointPositions(resting);
		EXPECT_TRUE(Kestrova::Testing::processEventsUntil([&] { return view->skippedUpdateCount() > skipped; }))
			<< "state " << i << " asks for a frame";
	}
	EXPECT_EQ(view->frameCount(), frames) << "nothing drawn changed";

	now += 11ms;
	// Joint 0 moves from 0.1 to 0.2 rad, so this state changes the picture and a frame is drawn.
	panda.setJointPositions(jointsTurnedBy(0.2));
	EXPECT_TRUE(Kestrova::Testing::processEventsUntil([&] { return view->frameCount() > frames; })) << "a moved robot is drawn";
}
