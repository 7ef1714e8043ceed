/*
 * Exercises the panel that replays joint trajectories on a half-transparent ghost robot in a 3D
 * view. The fixture needs a GL-capable application, makes robot descriptions readable, initialises
 * a fake Franka stream and creates a fresh view for each test. Its helpers build joint samples,
 * wrap them in a tracking sequence and detect the ghost as any GlMesh among the view's objects.
 * The tests drive the panel through its sliders, check boxes and public calls, and pump the Qt
 * event loop with processEventsUntil so that timed animation steps get to run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QPainter>
#include <QSlider>

#include "Host/Core/Log.h"
#include "Host/Data/TrackingSequence.h"
#include "Host/Render/GlMesh.h"
#include "Host/Render/GlVolumeView.h"
#include "Host/Render/ImageView3D.h"
#include "Source/Common/JointTrajectoryDataComponent.h"
#include "Source/Franka/FakeFrankaControlStreams.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/Visualization/JointTrajectoryVisualizationSubcontroller.h"
#include "Source/Visualization/RobotVisualization.h"
#include "Tests/Host/Render/GlTestSupport.h"
#include "Tests/Source/Visualization/PanelTestSupport.h"
#include "Tests/TestSupport/ProcessEventsUntil.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;
using Kestrova::Testing::processEventsUntil;

namespace {

class JointTrajectoryVisualizationSubcontrollerTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		std::string reason;
		// GTEST_SKIP leaves SetUp at once, so without a display no robot or view is made and the
		// test body does not run.
		if (!Kestrova::Testing::glApplication(&reason))
			GTEST_SKIP() << "No display for GL tests: " << reason;
		Robotics::Testing::usePathHandlers();
		ASSERT_TRUE(panda.init());
		view = std::make_unique<ImageView3D>();
	}

	/// count samples sweeping the first two joints.
	std::vector<Eigen::VectorXd> sweep(int count) const
	{
		std::vector<Eigen::VectorXd> samples;
		// Every sample starts from the robot's measured joint positions, so all joints except the
		// first two stay where they are.
		const Eigen::VectorXd middle = RobotState(panda.robotInstance()).jointState.position.measured;
		for (int i = 0; i < count; ++i)
		{
			Eigen::VectorXd q = middle;
			// Joint 0 runs linearly from -0.8 to 0.8 and joint 1 from -0.3 to 0.3; with count 5,
			// sample 2 gets 0.0 for both. The max(1, count - 1) stops a single sample from
			// dividing by zero and gives it -0.8 and -0.3.
			q[0] = -0.8 + 1.6 * i / std::max(1, count - 1);
			q[1] = -0.3 + 0.6 * i / std::max(1, count - 1);
			samples.push_back(q);
		}
		return samples;
	}

	std::shared_ptr<TrackingSequence> sequenceOf(const std::vector<Eigen::VectorXd>& samples) const
	{
		// Adds one identity pose per sample, timed 0, 1, 2 and so on, then attaches the joint
		// samples as a component; an empty list gives a sequence with no poses that still carries
		// the component.
		auto sequence = std::make_shared<TrackingSequence>("recorded path");
		for (size_t i = 0; i < samples.size(); ++i)
			sequence->add(Eigen::Matrix4d::Identity(), static_cast<double>(i));
		sequence->components().addOrGet<JointTrajectoryDataComponent>(panda.robotInstanceRef(), samples);
		return sequence;
	}

	bool ghostShown() const
	{
		// Any mesh in the view counts as the ghost, so this relies on the panel being the only
		// thing adding meshes to this view.
		for (GlObject* object : view->volumeView()->objects())
			if (dynamic_cast<GlMesh*>(object))
				return true;
		return false;
	}

	FakeFrankaControlStream panda;
	std::unique_ptr<ImageView3D> view;
};

}  // namespace

TEST_F(JointTrajectoryVisualizationSubcontrollerTest, AnimationLoopsThroughEverySampleUntilUnchecked)
{
	JointTrajectoryVisualizationSubcontroller panel;
	panel.init(&panda, view.get());
	EXPECT_FALSE(ghostShown());
	panel.speedSlider()->setValue(95);  // 5 ms a sample
	// Setting a trajectory starts the animation by itself, and five samples give the position
	// slider the range 0 to 4.
	panel.setTrajectory(sequenceOf(sweep(5)));
	EXPECT_EQ(panel.positionSlider()->minimum(), 0);
	EXPECT_EQ(panel.positionSlider()->maximum(), 4);
	EXPECT_TRUE(ghostShown());
	EXPECT_TRUE(panel.isAnimating());
	for (GlObject* object : view->volumeView()->objects())
	{
		if (auto* mesh = dynamic_cast<GlMesh*>(object))
		{
			EXPECT_FLOAT_EQ(mesh->alpha(), 0.5f);
		}
	}

	// Looping: every sample in order, the last one, then the first again.
	std::vector<int> seen;
	QObject::connect(panel.positionSlider(), &QSlider::valueChanged, &panel, [&](int value) { seen.push_back(value); });
	// More than seven values drawn from five positions must include at least one wrap from 4 back
	// to 0.
	ASSERT_TRUE(processEventsUntil([&] { return seen.size() > 7; }));
	for (size_t i = 1; i < seen.size(); ++i)
		EXPECT_TRUE(seen[i] == seen[i - 1] + 1 || (seen[i - 1] == 4 && seen[i] == 0)) << seen[i - 1] << " -> " << seen[i];
	EXPECT_NE(std::find(seen.begin(), seen.end(), 4), seen.end());

	// Unchecking stops the stepping where it is.
	panel.animateCheckBox()->setChecked(false);
	EXPECT_FALSE(panel.isAnimating());
	// Lets a step that was already queued run, so the position read next no longer changes.
	QApplication::processEvents();
	const int stoppedAt = panel.shownSample();
	// The predicate never holds, so this only runs events for the full 50 ms.
	processEventsUntil([] { return false; }, std::chrono::milliseconds(50));
	EXPECT_EQ(panel.shownSample(), stoppedAt);
}

TEST_F(JointTrajectoryVisualizationSubcontrollerTest, WithoutLoopOnePassEndsAtTheLastSample)
{
	JointTrajectoryVisualizationSubcontroller panel;
	panel.init(&panda, view.get());
	// With loop off the pass ends by itself: the panel unchecks Animate at the last sample, which
	// is what the wait below watches for.
	panel.loopCheckBox()->setChecked(false);
	panel.speedSlider()->setValue(97);
	panel.updateTrajectory(sweep(6));
	ASSERT_TRUE(processEventsUntil([&] { return !panel.animateCheckBox()->isChecked(); }));
	EXPECT_FALSE(panel.isAnimating());
	EXPECT_EQ(panel.shownSample(), 5);
	EXPECT_EQ(panel.positionSlider()->value(), 5);

	// Moving the slider by hand shows that sample; checking Animate runs again from 0.
	panel.positionSlider()->setValue(2);
	EXPECT_EQ(panel.shownSample(), 2);
	panel.animateCheckBox()->setChecked(true);
	EXPECT_TRUE(panel.isAnimating());
	ASSERT_TRUE(processEventsUntil([&] { return !panel.animateCheckBox()->isChecked(); }));
	EXPECT_EQ(panel.shownSample(), 5);

	// Runs only when KESTROVA_SCREENSHOT_DIR is set. It renders the scene at sample 3 and places
	// the panel's own picture to its right in one image.
	if (Robotics::Testing::screenshotsWanted())
	{
		panel.positionSlider()->setValue(3);
		GL::Camera camera;
		camera.setTarget(Eigen::Vector3d(0, 0, 450));
		camera.setDistance(2200.0);
		camera.setAzimuth(0.9);
		camera.setElevation(0.35);
		view->setCamera(camera);
		const QImage scene = Kestrova::Testing::renderView(*view, 480, 400);
		panel.resize(320, 160);
		panel.show();
		QApplication::processEvents();
		const QImage form = panel.grab().toImage();
		// The canvas is as tall as the taller image and filled with the window colour, so the gap
		// under the shorter image matches the panel.
		QImage both(scene.width() + form.width(), std::max(scene.height(), form.height()), QImage::Format_RGB32);
		both.fill(panel.palette().color(QPalette::Window));
		QPainter painter(&both);
		painter.drawImage(0, 0, scene);
		painter.drawImage(scene.width(), 0, form);
		painter.end();
		Robotics::Testing::saveScreenshot(both, "trajectory-panel");
	}
}

TEST_F(JointTrajectoryVisualizationSubcontrollerTest, MissingOrEmptyTrajectoriesShowNothing)
{
	Log::ScopedCapture log;
	JointTrajectoryVisualizationSubcontroller panel;
	panel.init(&panda, view.get());
	panel.animateCheckBox()->setChecked(false);
	panel.updateTrajectory(sweep(3));
	EXPECT_TRUE(ghostShown());

	auto withoutJoints = std::make_shared<TrackingSequence>("poses only");
	withoutJoints->add(Eigen::Matrix4d::Identity());
	// Covers three ways of having nothing to show: no sequence, a sequence without the joint
	// component, and one whose component holds no samples.
	const std::vector<std::shared_ptr<TrackingSequence>> inputs = {nullptr, withoutJoints, sequenceOf({})};
	for (const auto& input : inputs)
	{
		// A valid trajectory is loaded at the start of every round, so each input has to clear a
		// ghost that is shown rather than start from an empty panel.
		panel.updateTrajectory(sweep(3));
		panel.setTrajectory(input);
		EXPECT_FALSE(panel.hasTrajectory());
		EXPECT_FALSE(ghostShown());
		EXPECT_EQ(panel.positionSlider()->maximum(), -1);
		panel.positionSlider()->setValue(-1);
		panel.startAnimation();
		EXPECT_FALSE(panel.isAnimating());
	}
	EXPECT_TRUE(log->contains(Log::Warning, "JointTrajectoryVisualizationSubcontroller",
		"The tracking sequence 'poses only' carries no joint positions (JointPositionDataComponent), so there is no "
		"trajectory to show; use a sequence recorded or generated from a robot."));
	// Only the maximum follows a trajectory: the minimum an empty one lowered to
	// -1 stays there, and position -1 still shows nothing.
	panel.updateTrajectory(sweep(2));
	EXPECT_EQ(panel.positionSlider()->minimum(), -1);
	EXPECT_EQ(panel.positionSlider()->maximum(), 1);
	EXPECT_EQ(panel.shownSample(), 0);
	panel.positionSlider()->setValue(1);
	EXPECT_EQ(panel.shownSample(), 1);
	panel.positionSlider()->setValue(-1);
	EXPECT_EQ(panel.shownSample(), 1);
}

TEST_F(JointTrajectoryVisualizationSubcontrollerTest, PanelDestroyedDuringAnimationEndsItsThreadFirst)
{
	// Ten rounds each destroy the panel once it reaches sample 1, 2 or 3 in turn (1 + round % 3),
	// or after one second, so destruction hits different points of the animation.
	for (int round = 0; round < 10; ++round)
	{
		auto panel = std::make_unique<JointTrajectoryVisualizationSubcontroller>();
		panel->init(&panda, view.get());
		panel->speedSlider()->setValue(99);  // a step every millisecond
		panel->updateTrajectory(sweep(4));
		ASSERT_TRUE(panel->isAnimating());
		processEventsUntil([&] { return panel->shownSample() >= 1 + round % 3; }, std::chrono::seconds(1));
		// Steps posted and not yet run are dropped with the panel.
		panel.reset();
		// Handles anything still queued after the panel is gone; none of it may reach the
		// destroyed panel.
		QApplication::processEvents();
	}
	// Each destroyed panel has taken its ghost meshes out of the view, so the view ends up empty.
	EXPECT_TRUE(view->volumeView()->objects().empty());
}

TEST_F(JointTrajectoryVisualizationSubcontrollerTest, StreamWithoutRobotGivesAPanelWithoutGhost)
{
	Log::ScopedCapture log;
	FakeFrankaControlStream withoutInstance;
	JointTrajectoryVisualizationSubcontroller panel;
	panel.init(&withoutInstance, view.get());
	EXPECT_FALSE(panel.ghost());
	panel.updateTrajectory(sweep(3));
	panel.positionSlider()->setValue(1);
	panel.stopAnimation();
	// Exactly one error is logged across init and the later calls, and all of these calls still
	// run without a ghost.
	EXPECT_EQ(log->texts(Log::Error, "JointTrajectoryVisualizationSubcontroller").size(), 1u);
}
