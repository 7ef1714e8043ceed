#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>

#include "Host/Algorithms/FactoryRegistry.h"
#include "Host/Config/Properties.h"
#include "Host/Gui/DisplayWidgetMulti.h"
#include "Host/Gui/MainWindow.h"
#include "Host/Render/GlGrid.h"
#include "Host/Render/GlVolumeView.h"
#include "Host/Render/ImageView3D.h"
#include "Source/ControlPanels/RobotGoalSubcontroller.h"
#include "Source/FrontEnd/CreateRobotStreamAlgorithm.h"
#include "Source/Panels/CreateRobotStreamController.h"
#include "Source/Panels/ManageRobotStreamController.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/Runtime/RobotState.h"
#include "Source/Runtime/RobotStateStream.h"
#include "Tests/Source/Panels/StreamPanelFixtures.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;

namespace {

bool runEventsUntil(const std::function<bool()>& condition, int milliseconds = 20000)
{
	QElapsedTimer timer;
	timer.start();
	while (!condition() && timer.elapsed() < milliseconds)
		QApplication::processEvents(QEventLoop::AllEvents, 10);
	return condition();
}

/// The window as it is on screen, the 3D view's frame painted over its place
/// (QWidget::grab does not reliably include GL widgets).
QImage captureMainWindow(MainWindow& window, ImageView3D& view)
{
	QImage image = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
	QPainter painter(&image);
	painter.drawImage(QRect(view.mapTo(&window, QPoint(0, 0)), view.size()), view.grabFramebuffer());
	return image;
}

struct MainWindowSceneCase
{
	const char* robotType;
	const char* screenshot;
	/// Joint offsets of the goal from where the robot stands.
	std::vector<double> goalOffset;
};

void PrintTo(const MainWindowSceneCase& scene, std::ostream* out)
{
	*out << scene.robotType;
}

class MainWindowScene : public Robotics::Testing::StreamPanelTest, public ::testing::WithParamInterface<MainWindowSceneCase>
{};

}  // namespace

// A user's first minutes: "Create Robot Stream" computed in its panel, then a
// goal set away from the robot. The new robot is framed, it stands on the
// floor grid, and the goal robot shows beside it on the dark theme.
TEST_P(MainWindowScene, ANewRobotIsFramedOnTheFloorWithItsGoalBesideIt)
{
	const MainWindowSceneCase& scene = GetParam();
	MainWindow window;
	window.resize(1280, 800);
	window.show();
	ImageView3D* view = window.display()->view3D(0);
	ASSERT_NE(view, nullptr);
	EXPECT_TRUE(view->grid()->isVisible());

	Algorithm* create = FactoryRegistry::get().instantiateAlgorithm("Robotics.CreateRobotStream", DataList());
	ASSERT_NE(create, nullptr);
	// As the command line's --set does: the parameters as texts.
	Properties settings;
	create->configuration(&settings);
	settings.setParam("robotType", std::string(scene.robotType));
	settings.setParam("streamType", std::string("0"));
	create->configure(&settings);
	ASSERT_TRUE(window.openAlgorithm(create));
	auto* createPanel = window.findChild<CreateRobotStreamController*>();
	ASSERT_NE(createPanel, nullptr);
	createPanel->computeButton()->click();
	ASSERT_TRUE(runEventsUntil([&] { return window.findChild<RobotGoalSubcontroller*>() != nullptr; }));
	auto* goal = window.findChild<RobotGoalSubcontroller*>();
	auto* stream = window.dataModel().all().getFirst<RobotStateStream>();
	ASSERT_NE(stream, nullptr);
	ASSERT_TRUE(runEventsUntil([&] { return stream->lastRobotState().has_value(); }));

	// Framed: the camera looks at the middle of what is drawn (the robot, its
	// goal and the goal's handles), from far enough to hold all of it.
	const Eigen::Vector3d startTarget = GL::Camera().target();
	ASSERT_TRUE(runEventsUntil([&] { return (view->camera().target() - startTarget).norm() > 1.0; }));
	const auto bounds = view->volumeView()->bounds();
	ASSERT_TRUE(bounds);
	EXPECT_LT((view->camera().target() - bounds->center()).norm(), 1.0);
	EXPECT_GT(view->camera().distance(), 0.5 * bounds->diagonal().norm());

	Eigen::VectorXd joints = stream->lastRobotState()->jointState.position.measured;
	for (size_t i = 0; i < scene.goalOffset.size(); ++i)
		joints[static_cast<Eigen::Index>(i)] += scene.goalOffset[i];
	const int frames = view->frameCount();
	goal->onNewJointGoal(joints);
	ASSERT_TRUE(runEventsUntil([&] { return view->frameCount() > frames; }));
	runEventsUntil([] { return false; }, 300);  // posted updates of the goal's pages

	// The user frames the robot and its goal together (key F).
	QKeyEvent frame(QEvent::KeyPress, Qt::Key_F, Qt::NoModifier);
	QApplication::sendEvent(view, &frame);
	runEventsUntil([] { return false; }, 200);

	const QImage image = captureMainWindow(window, *view);
	const QRect viewArea(view->mapTo(&window, QPoint(0, 0)), view->size());
	int orange = 0, light = 0;
	for (int y = viewArea.top(); y <= viewArea.bottom(); y += 2)
		for (int x = viewArea.left(); x <= viewArea.right(); x += 2)
		{
			const QColor c = image.pixelColor(x, y);
			orange += c.red() > 150 && c.red() > c.blue() + 80 ? 1 : 0;
			light += c.red() > 170 && c.green() > 170 && c.blue() > 170 ? 1 : 0;
		}
	EXPECT_GT(orange, 1000) << "the goal robot";
	EXPECT_GT(light, 1000) << "the robot";
	// The panels are dark: the window's background behind them.
	EXPECT_LT(window.palette().color(QPalette::Window).lightness(), 100);
	if (const char* directory = std::getenv("KESTROVA_SCREENSHOT_DIR"))
		image.save(QDir(directory).filePath(scene.screenshot));
	stream->stop();
}

INSTANTIATE_TEST_SUITE_P(Robots, MainWindowScene,
	::testing::Values(MainWindowSceneCase{"Franka Emika Panda", "main-window-panda.png", {1.3, 0.4, 0.0, 0.4, 0.0, -0.2}},
		MainWindowSceneCase{"Universal Robots UR5e", "main-window-ur5e.png", {0.6, -1.3, 1.1, -1.2}}),
	[](const ::testing::TestParamInfo<MainWindowSceneCase>& info) {
		return info.index == 0 ? std::string("Panda") : std::string("UR5e");
	});
