/*
 * Runs ImageView3D through real GL drawing and checks the resulting pixels. Each test builds a
 * scene from the cube helper, renders it with Testing::renderView, which shows the view and waits
 * for a frame, and then reads colours at the centre or at world points projected to pixels. The
 * fixture's SetUp skips every test when glApplication finds no display, so a test body only runs
 * once a QApplication exists. Other tests drive the view with sent Qt mouse and wheel events, with
 * update requests from other threads, with overlays it owns, and with a manipulator that records
 * the presses it takes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QWheelEvent>

#include "Host/Geometry/Mesh.h"
#include "Host/Gui/DisplayWidgetMulti.h"
#include "Host/Render/GlGrid.h"
#include "Host/Render/GlMesh.h"
#include "Host/Render/GlPointBasedAnnotation.h"
#include "Host/Render/GlScalarBarOverlay.h"
#include "Host/Render/GlVolumeView.h"
#include "Host/Render/ImageView3D.h"
#include "Host/Render/Interactive.h"
#include "Host/Render/InteractiveOverlay.h"
#include "Host/Render/Manipulator.h"
#include "Host/Render/PointerEvent.h"
#include "Tests/Host/Render/GlTestSupport.h"

using namespace Kestrova;

namespace {

/// A cube of that edge length centred at the origin, in one colour per vertex.
std::unique_ptr<Mesh> cube(double edge, const Eigen::Vector3f& color)
{
	// Each of the 8 vertices takes its sign per axis from one bit of i: bit 0 for x, bit 1 for y,
	// bit 2 for z. For example, with edge 100 and i = 5 (binary 101) the vertex is (50, -50, 50).
	const double h = edge / 2.0;
	std::vector<Eigen::Vector3d> v;
	for (int i = 0; i < 8; ++i)
		v.emplace_back(i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h);
	// There are twelve triangles, two per side. For example, {0,2,1} and {1,2,3} use only vertices
	// with bit 2 clear, which makes them the z = -h side.
	const std::vector<Eigen::Vector3i> f = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4}, {2, 6, 3},
		{3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
	return Mesh::createFromArrays(v, {}, std::vector<Eigen::Vector3f>(8, color), {}, f);
}

class ImageView3DTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		std::string reason;
		if (!Testing::glApplication(&reason))
			GTEST_SKIP() << "No display for GL tests: " << reason;
	}

	/// Waits (processing events) until the view has drawn more than `frames` frames.
	static bool waitForFrame(ImageView3D& view, int frames)
	{
		QElapsedTimer timer;
		timer.start();
		while (view.frameCount() <= frames && timer.elapsed() < 10000)
			QApplication::processEvents(QEventLoop::AllEvents, 20);
		return view.frameCount() > frames;
	}

	// Uses integer halves, so a 320x240 image is read at (160, 120).
	static QColor centre(const QImage& image) { return image.pixelColor(image.width() / 2, image.height() / 2); }

	// Red must exceed 80 and be more than twice each other channel. For example, (200, 90, 90)
	// passes, while (200, 110, 0) fails on green.
	static bool isRed(const QColor& c) { return c.red() > 80 && c.red() > 2 * c.green() && c.red() > 2 * c.blue(); }
};

}  // namespace

TEST_F(ImageView3DTest, DrawsMeshesOverTheBackgroundAndFollowsVisibilityAndMatrix)
{
	// renderView's default size is 320x240, which the pixel windows in later tests assume.
	ImageView3D view;
	auto mesh = cube(100.0, {1.0f, 0.0f, 0.0f});
	GlMesh glMesh(mesh.get());
	glMesh.setFaceNormalsEnabled(true);
	ASSERT_TRUE(view.volumeView()->addObject(&glMesh));
	// Adding the same object again is rejected and reported as false.
	EXPECT_FALSE(view.volumeView()->addObject(&glMesh));

	QImage image = Testing::renderView(view);
	// The renderer's name is printed so that a failure shows which GL implementation drew the
	// frame.
	ASSERT_FALSE(image.isNull()) << "renderer: " << view.rendererName().toStdString();
	EXPECT_TRUE(isRed(centre(image))) << centre(image).name().toStdString();
	// The corners show the background gradient.
	EXPECT_TRUE(Testing::near(image.pixelColor(0, 0), view.backgroundTop(), 3));
	EXPECT_TRUE(Testing::near(image.pixelColor(0, image.height() - 1), view.backgroundBottom(), 3));

	// Material colours win over the vertex colours of the file.
	glMesh.setMaterialColors({0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}, 0.0f);
	image = Testing::renderView(view);
	EXPECT_GT(centre(image).blue(), 2 * centre(image).red());

	// Moving the mesh's matrix moves what is drawn (the camera stays where it was framed).
	Eigen::Matrix4d away = Eigen::Matrix4d::Identity();
	// Shifts the cube 5000 units along z. With the camera left where it was framed, the centre
	// pixel then matches its neighbour two pixels to the right, that is, plain background.
	away(2, 3) = 5000.0;
	mesh->setMatrixToWorld(away);
	image = Testing::renderView(view);
	EXPECT_TRUE(Testing::near(centre(image), image.pixelColor(image.width() / 2 + 2, image.height() / 2), 3));
	EXPECT_FALSE(centre(image).blue() > 2 * centre(image).red());
	// The matrix is reset so that the visibility checks below depend only on setVisible.
	mesh->setMatrixToWorld(Eigen::Matrix4d::Identity());

	glMesh.setVisible(false);
	image = Testing::renderView(view);
	EXPECT_FALSE(centre(image).blue() > 2 * centre(image).red());
	glMesh.setVisible(true);
	image = Testing::renderView(view);
	EXPECT_GT(centre(image).blue(), 2 * centre(image).red());

	EXPECT_TRUE(view.volumeView()->removeObject(&glMesh));
	// A second removal finds nothing and returns false.
	EXPECT_FALSE(view.volumeView()->removeObject(&glMesh));
	image = Testing::renderView(view);
	EXPECT_FALSE(centre(image).blue() > 2 * centre(image).red());
}

TEST_F(ImageView3DTest, TransparentMeshBlendsWithWhatIsBehindIt)
{
	ImageView3D view;
	auto back = cube(200.0, {1.0f, 0.0f, 0.0f});
	auto front = cube(100.0, {0.0f, 0.0f, 1.0f});
	Eigen::Matrix4d towardsCamera = Eigen::Matrix4d::Identity();
	GlMesh backMesh(back.get());
	GlMesh frontMesh(front.get());
	// Frame on the big cube first, then place the small one between it and the camera.
	view.volumeView()->addObject(&backMesh);
	Testing::renderView(view);
	// The small cube's centre is placed 300 units from the camera target along the line toward the
	// camera. This uses the camera that the first render framed on the big cube.
	towardsCamera.topRightCorner<3, 1>() = (view.camera().position() - view.camera().target()).normalized() * 300.0;
	front->setMatrixToWorld(towardsCamera);
	view.volumeView()->addObject(&frontMesh);

	QImage image = Testing::renderView(view);
	EXPECT_GT(centre(image).blue(), 2 * centre(image).red()) << "opaque front cube hides the back one";

	frontMesh.setAlpha(0.5f);
	// An alpha below 1 makes the mesh report itself as transparent.
	EXPECT_TRUE(frontMesh.isTransparent());
	image = Testing::renderView(view);
	const QColor blended = centre(image);
	// At alpha 0.5 both the back cube's red and the front cube's blue must contribute to the
	// centre pixel.
	EXPECT_GT(blended.red(), 40) << blended.name().toStdString();
	EXPECT_GT(blended.blue(), 40) << blended.name().toStdString();

	frontMesh.setAlpha(0.0f);
	image = Testing::renderView(view);
	EXPECT_TRUE(isRed(centre(image))) << "a fully transparent mesh draws nothing";
	view.volumeView()->removeObject(&frontMesh);
	view.volumeView()->removeObject(&backMesh);
}

TEST_F(ImageView3DTest, UpdatesRequestedFromOtherThreadsAreDrawnOnTheGuiThread)
{
	DisplayWidgetMulti display;
	display.resize(320, 240);
	display.show();
	// The display is expected to hold exactly one 3D view, so index 1 yields null.
	ImageView3D* view = display.view3D(0);
	ASSERT_NE(view, nullptr);
	EXPECT_EQ(display.view3D(1), nullptr);
	EXPECT_TRUE(display.is3DViewShown());
	ASSERT_TRUE(waitForFrame(*view, 0));
	auto mesh = cube(100.0, {0.8f, 0.8f, 0.8f});
	GlMesh glMesh(mesh.get());
	view->volumeView()->addObject(&glMesh);
	// Passing the current count waits for a frame drawn after the mesh was added, so the counts
	// below start from a settled view.
	ASSERT_TRUE(waitForFrame(*view, view->frameCount()));

	// A stream's thread moves the mesh and asks for a frame.
	int frames = view->frameCount();
	// The thread is joined before waiting, so the request is already made when the GUI thread
	// starts processing events. The frame must come from that event loop.
	std::thread([&] {
		mesh->setMatrixToWorld(Eigen::Matrix4d::Identity() * 2.0);
		view->requestUpdate();
	}).join();
	EXPECT_TRUE(waitForFrame(*view, frames));

	// Many requests before the frame is drawn merge into few frames.
	frames = view->frameCount();
	// One hundred moves, each followed by an update request, arrive before the GUI thread has a
	// chance to draw.
	std::thread([&] {
		for (int i = 0; i < 100; ++i)
		{
			Eigen::Matrix4d moved = Eigen::Matrix4d::Identity();
			moved(0, 3) = i;
			mesh->setMatrixToWorld(moved);
			display.update();
		}
	}).join();
	EXPECT_TRUE(waitForFrame(*view, frames));
	// After the first frame, ten more event rounds of up to 10 ms each let any further queued
	// frames appear. The bound of 3 then measures how well requests were merged.
	for (int i = 0; i < 10; ++i)
		QApplication::processEvents(QEventLoop::AllEvents, 10);
	EXPECT_LE(view->frameCount() - frames, 3);

	// Hiding and showing the 3D view must be reflected by is3DViewShown.
	display.show3DView(false);
	EXPECT_FALSE(display.is3DViewShown());
	display.show3DView(true);
	EXPECT_TRUE(display.is3DViewShown());
	view->volumeView()->removeObject(&glMesh);
}

TEST_F(ImageView3DTest, RequestedFramesAreDrawnOnlyWhenSomethingDrawnChanged)
{
	ImageView3D view;
	auto mesh = cube(100.0, {0.8f, 0.8f, 0.8f});
	GlMesh glMesh(mesh.get());
	view.volumeView()->addObject(&glMesh);
	Interactive<GlPoint> point;
	view.addInteractiveObject(&point);
	Interactive<GlPoint> hiddenPoint;
	// This point is hidden before it is added, so it starts out invisible in the view.
	hiddenPoint.setVisible(false);
	view.addInteractiveObject(&hiddenPoint);
	auto bars = std::make_unique<GlScalarBarOverlay>();
	// The reference stays usable after the unique_ptr is moved into the InteractiveOverlay, which
	// the view then owns, so the cases can still change the bar's value.
	GlScalarBarOverlay& bar = *bars;
	bar.setNumBars(1);
	// This value of 12 is the one that the "given the value it shows" case sets again.
	bar.setBarValue(0, "Input", 12.0, {4.0, 20.0}, true);
	view.addOverlay(std::make_unique<InteractiveOverlay>(std::move(bars), 0));
	// The first frame is drawn here, so each case below is measured against a scene that has
	// already been drawn.
	Testing::renderView(view);

	Eigen::Matrix4d moved = Eigen::Matrix4d::Identity();
	moved(0, 3) = 20.0;
	// A case pairs a label for failure messages, the change to make, and whether that change must
	// lead to a drawn frame rather than a skipped update.
	struct Case
	{
		const char* change;
		std::function<void()> apply;
		bool drawn;
	};
	// The cases depend on their order. "Placed where it is" relies on the mesh still being at
	// identity. "A point hidden" leaves the point invisible, so removing it in the next case
	// changes nothing drawn. The same-alpha case relies on 1.0 being the mesh's current alpha.
	const std::vector<Case> cases = {
		{"nothing", [] {}, false},
		{"the mesh placed where it is", [&] { mesh->setMatrixToWorld(Eigen::Matrix4d::Identity()); }, false},
		{"the mesh moved by its owner", [&] { mesh->setMatrixToWorld(moved); }, true},
		{"the mesh's colour",
			[&] {
				glMesh.setColor({0.2f, 0.4f, 0.9f});
			},
			true},
		{"the mesh's geometry",
			[&] {
				mesh->setColor({0.1f, 0.1f, 0.1f});
			},
			true},
		{"the same alpha", [&] { glMesh.setAlpha(1.0f); }, false},
		{"a point set where it is", [&] { point->setPoint(Eigen::Vector3d::Zero()); }, false},
		{"a point moved", [&] { point->setPoint(Eigen::Vector3d(10, 0, 0)); }, true},
		{"a hidden point moved", [&] { hiddenPoint->setPoint(Eigen::Vector3d(10, 0, 0)); }, false},
		{"a hidden point shown", [&] { hiddenPoint.setVisible(true); }, true},
		{"a point hidden", [&] { point.setVisible(false); }, true},
		{"an invisible object removed", [&] { view.removeInteractiveObject(&point); }, false},
		{"an overlay given the value it shows",
			[&] {
				bar.setBarValue(0, "Input", 12.0, {4.0, 20.0}, true);
			},
			false},
		{"an overlay given a new value",
			[&] {
				bar.setBarValue(0, "Input", 13.0, {4.0, 20.0}, true);
			},
			true},
		{"the grid shown", [&] { view.grid()->setVisible(true); }, true},
	};
	for (const Case& c : cases)
	{
		const int frames = view.frameCount();
		const int skipped = view.skippedUpdateCount();
		c.apply();
		// As a stream listener asks: from its own thread.
		std::thread([&] { view.requestUpdate(); }).join();
		QElapsedTimer timer;
		timer.start();
		// The wait ends as soon as either counter moves. Without the skipped count, every case
		// expected to draw nothing would run into the 10 s limit.
		while (view.frameCount() == frames && view.skippedUpdateCount() == skipped && timer.elapsed() < 10000)
			QApplication::processEvents(QEventLoop::AllEvents, 20);
		EXPECT_EQ(view.frameCount() > frames, c.drawn) << c.change;
		// Exactly one of the two counters must move: a frame is drawn when the change shows, and
		// the update is skipped when it does not.
		EXPECT_EQ(view.skippedUpdateCount() > skipped, !c.drawn) << c.change;
	}
	view.removeInteractiveObject(&hiddenPoint);
	view.volumeView()->removeObject(&glMesh);
}

TEST_F(ImageView3DTest, GroundGridLiesUnderTheSceneAndHidesNothingStandingOnIt)
{
	ImageView3D view;
	auto box = cube(200.0, {0.9f, 0.2f, 0.2f});
	Eigen::Matrix4d onTheFloor = Eigen::Matrix4d::Identity();
	// A 200-unit box lifted by 100 along z has its bottom face at z = 0, resting on the floor
	// plane.
	onTheFloor(2, 3) = 100.0;
	box->setMatrixToWorld(onTheFloor);
	GlMesh glMesh(box.get());
	view.volumeView()->addObject(&glMesh);
	GL::Camera camera;
	camera.setTarget(Eigen::Vector3d(0, 0, 100));
	camera.setDistance(1500.0);
	camera.setElevation(0.5);
	view.setCamera(camera);
	// The grid starts hidden, so the first render gives the bare reference image.
	EXPECT_FALSE(view.grid()->isVisible()) << "a plain view has no floor until asked";
	const QImage bare = Testing::renderView(view, 400, 300);
	view.grid()->setVisible(true);
	// Both images use the same 400x300 size and the same camera, so their pixels can be compared
	// one to one.
	const QImage withGrid = Testing::renderView(view, 400, 300);

	// A major line (every 500 mm) crosses the floor beside the box; between two
	// lines the floor is the background.
	const auto onLine = view.project({-50.0, 500.0, 0.0});
	const auto betweenLines = view.project({-50.0, 450.0, 0.0});
	ASSERT_TRUE(onLine && betweenLines);
	// Projected positions are rounded to the nearest pixel.
	const QPoint line(int(std::lround(onLine->x())), int(std::lround(onLine->y())));
	const QPoint gap(int(std::lround(betweenLines->x())), int(std::lround(betweenLines->y())));
	auto brightness = [](const QColor& c) { return c.red() + c.green() + c.blue(); };
	int brightest = 0;
	// The brightness gain is taken as the maximum over the rows one pixel above and below, because
	// the line may fall one pixel off the rounded position. Brightness is the sum of the three
	// channels.
	for (int dy = -1; dy <= 1; ++dy)
		brightest = std::max(
			brightest, brightness(withGrid.pixelColor(line + QPoint(0, dy))) - brightness(bare.pixelColor(line + QPoint(0, dy))));
	EXPECT_GT(brightest, 40) << "the line is drawn";
	EXPECT_TRUE(Testing::near(withGrid.pixelColor(gap), bare.pixelColor(gap), 6)) << "between lines";
	// The box on the floor covers the lines behind and under it.
	EXPECT_EQ(withGrid.pixelColor(withGrid.rect().center()), bare.pixelColor(bare.rect().center()));
	view.volumeView()->removeObject(&glMesh);
}

TEST_F(ImageView3DTest, ADepthBiasedMeshWinsWhereItCoincidesWithAnotherInsteadOfFightingInStripes)
{
	ImageView3D view;
	auto live = cube(200.0, {0.2f, 0.3f, 1.0f});
	auto ghost = cube(200.0, {1.0f, 0.55f, 0.25f});
	// The ghost stands where the live cube does, turned by a hundred-thousandth of a
	// radian: the two surfaces coincide far below what the depth buffer tells apart.
	Eigen::Matrix4d turned = Eigen::Matrix4d::Identity();
	// A turn of 1e-5 rad moves a corner about 173 units from the centre by only about 0.0017
	// units.
	turned.topLeftCorner<3, 3>() = Eigen::AngleAxisd(1e-5, Eigen::Vector3d(1, 2, 3).normalized()).toRotationMatrix();
	ghost->setMatrixToWorld(turned);
	GlMesh liveMesh(live.get());
	GlMesh ghostMesh(ghost.get());
	liveMesh.setFaceNormalsEnabled(true);
	ghostMesh.setFaceNormalsEnabled(true);
	view.volumeView()->addObject(&liveMesh);
	view.volumeView()->addObject(&ghostMesh);
	GL::Camera camera;
	camera.setTarget(Eigen::Vector3d::Zero());
	camera.setDistance(900.0);
	view.setCamera(camera);

	// The window covers x 140..179 and y 100..139, a 40x40 patch around the centre (160, 120) of
	// the default 320x240 frame.
	auto count = [&](const QImage& image, const std::function<bool(const QColor&)>& is) {
		int n = 0;
		// The middle of the view, well inside the cube.
		for (int y = 100; y < 140; ++y)
			for (int x = 140; x < 180; ++x)
				n += is(image.pixelColor(x, y)) ? 1 : 0;
		return n;
	};
	// A pixel is classed by a channel lead of more than 40, so blended pixels fall into neither
	// class.
	auto isLive = [](const QColor& c) { return c.blue() > c.red() + 40; };
	auto isGhost = [](const QColor& c) { return c.red() > c.blue() + 40; };

	// Without the bias the two fight: both colours show where the cubes coincide.
	QImage image = Testing::renderView(view);
	EXPECT_GT(count(image, isLive), 0);
	EXPECT_GT(count(image, isGhost), 0);

	ghostMesh.setDepthBias(0.5);
	image = Testing::renderView(view);
	EXPECT_EQ(count(image, isLive), 0) << "an opaque ghost covers the coinciding surface everywhere";

	// At alpha 0.5 the ghost's orange mixes with the live blue, so the patch must hold no pixel of
	// either pure class.
	ghostMesh.setAlpha(0.5f);
	image = Testing::renderView(view);
	EXPECT_EQ(count(image, isLive), 0);
	EXPECT_EQ(count(image, isGhost), 0) << "a translucent ghost is blended everywhere, not in patches";
	view.volumeView()->removeObject(&ghostMesh);
	view.volumeView()->removeObject(&liveMesh);
}

TEST_F(ImageView3DTest, MouseOrbitsPansAndZoomsTheCamera)
{
	ImageView3D view;
	auto mesh = cube(100.0, {0.8f, 0.8f, 0.8f});
	GlMesh glMesh(mesh.get());
	view.volumeView()->addObject(&glMesh);
	Testing::renderView(view);

	auto press = [&](Qt::MouseButton button, QPoint at) {
		// A press event carries the button both as its trigger and in the held-buttons state.
		// Moves carry only the held state, and releases only the trigger.
		QMouseEvent event(QEvent::MouseButtonPress, at, button, button, Qt::NoModifier);
		QApplication::sendEvent(&view, &event);
	};
	auto move = [&](Qt::MouseButton button, QPoint at) {
		QMouseEvent event(QEvent::MouseMove, at, Qt::NoButton, button, Qt::NoModifier);
		QApplication::sendEvent(&view, &event);
	};
	auto release = [&](Qt::MouseButton button, QPoint at) {
		QMouseEvent event(QEvent::MouseButtonRelease, at, button, Qt::NoButton, Qt::NoModifier);
		QApplication::sendEvent(&view, &event);
	};

	const GL::Camera start = view.camera();
	press(Qt::LeftButton, {10, 10});
	move(Qt::LeftButton, {60, 30});
	release(Qt::LeftButton, {60, 30});
	EXPECT_NE(view.camera().azimuth(), start.azimuth());
	EXPECT_NE(view.camera().elevation(), start.elevation());
	// A left drag orbits: azimuth and elevation change while the target stays fixed.
	EXPECT_EQ(view.camera().target(), start.target());

	const GL::Camera orbited = view.camera();
	press(Qt::RightButton, {10, 10});
	move(Qt::RightButton, {50, 10});
	release(Qt::RightButton, {50, 10});
	// A right drag pans: the target moves while the azimuth is kept.
	EXPECT_NE(view.camera().target(), orbited.target());
	EXPECT_EQ(view.camera().azimuth(), orbited.azimuth());

	const double distance = view.camera().distance();
	// An angle delta of (0, 120) is one wheel notch forward, which must bring the camera closer.
	QWheelEvent wheel(
		QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
	QApplication::sendEvent(&view, &wheel);
	EXPECT_LT(view.camera().distance(), distance);

	// A double click frames the scene again.
	QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
	QApplication::sendEvent(&view, &doubleClick);
	// Eigen's isApprox against the zero vector only holds for an exact zero, so the norm check
	// accepts targets that are nearly zero, within 1e-6.
	EXPECT_TRUE(view.camera().target().isApprox(Eigen::Vector3d::Zero(), 1e-9) || view.camera().target().norm() < 1e-6);
	view.volumeView()->removeObject(&glMesh);
}

TEST_F(ImageView3DTest, OverlaysAreHandedOutAndBack)
{
	ImageView3D view;
	auto bars = std::make_unique<GlScalarBarOverlay>();
	bars->setNumBars(2);
	bars->setBarValue(0, "Input", 12.0, {4.0, 20.0}, true);
	GlScalarBarOverlay* barsPointer = bars.get();
	// addOverlay hands back a pointer to the stored InteractiveOverlay, which still wraps the bar
	// overlay passed in.
	InteractiveOverlay* overlay = view.addOverlay(std::make_unique<InteractiveOverlay>(std::move(bars), 0));
	ASSERT_NE(overlay, nullptr);
	EXPECT_EQ(overlay->overlay(), barsPointer);
	EXPECT_EQ(view.addOverlay(nullptr), nullptr);

	// The overlay is drawn over the scene in its corner.
	QImage image = Testing::renderView(view);
	// Overlays are placed using the view's size, so the test asks for the area at the size it was
	// rendered at.
	const QRect area = overlay->area(view.size());
	EXPECT_FALSE(Testing::near(image.pixelColor(area.center()), view.backgroundTop(), 3));

	// Taking the overlay back returns ownership. A second take of the same pointer finds nothing
	// and returns null.
	std::unique_ptr<InteractiveOverlay> back = view.takeOverlay(overlay);
	EXPECT_EQ(back.get(), overlay);
	EXPECT_EQ(view.takeOverlay(overlay), nullptr);
	EXPECT_TRUE(view.overlays().empty());
}

namespace {

/// Takes every press on its object and counts what it receives.
class RecordingManipulator : public Manipulator
{
public:
	bool onPress(InteractiveObject&, const GL::PointerEvent& event) override
	{
		++presses;
		lastRay = event.ray;
		// Returning true claims the press, so the following move and release come to this
		// manipulator instead of the camera.
		return true;
	}
	void onMove(InteractiveObject&, const GL::PointerEvent&) override { ++moves; }
	void onRelease(InteractiveObject&, const GL::PointerEvent&) override { ++releases; }

	int presses = 0, moves = 0, releases = 0;
	GL::Ray lastRay;
};

}  // namespace

TEST_F(ImageView3DTest, PressesOnAnInteractiveObjectGoToItsManipulatorOthersMoveTheCamera)
{
	ImageView3D view;
	auto mesh = cube(100.0, {0.2f, 0.8f, 0.2f});
	Interactive<GlMesh, RecordingManipulator> handle(
		std::make_unique<GlMesh>(mesh.get()), std::make_unique<RecordingManipulator>());
	// The interactive object adds its own GlMesh to the volume view, which contains() confirms.
	ASSERT_TRUE(view.addInteractiveObject(&handle));
	EXPECT_FALSE(view.addInteractiveObject(&handle));
	EXPECT_TRUE(view.volumeView()->contains(handle.glObject()));
	Testing::renderView(view);

	auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
		QMouseEvent event(type, at, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
		QApplication::sendEvent(&view, &event);
	};
	const QPoint centre(view.width() / 2, view.height() / 2);
	const GL::Camera before = view.camera();
	send(QEvent::MouseButtonPress, centre, Qt::LeftButton);
	send(QEvent::MouseMove, centre + QPoint(30, 10), Qt::LeftButton);
	send(QEvent::MouseButtonRelease, centre + QPoint(30, 10), Qt::NoButton);
	RecordingManipulator& manipulator = *handle.manipulator();
	EXPECT_EQ(manipulator.presses, 1);
	EXPECT_EQ(manipulator.moves, 1);
	EXPECT_EQ(manipulator.releases, 1);
	EXPECT_EQ(view.camera().azimuth(), before.azimuth()) << "the drag went to the object, not the camera";
	// The press's ray runs from the camera through the object.
	EXPECT_LT(manipulator.lastRay.origin.cross(manipulator.lastRay.direction).norm() / manipulator.lastRay.origin.norm(), 0.1);

	// A press beside the object turns the camera.
	send(QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
	send(QEvent::MouseMove, QPoint(40, 5), Qt::LeftButton);
	send(QEvent::MouseButtonRelease, QPoint(40, 5), Qt::NoButton);
	EXPECT_EQ(manipulator.presses, 1);
	// The press count is still 1, so the press beside the cube went to the camera.
	EXPECT_NE(view.camera().azimuth(), before.azimuth());

	// A hidden object takes no press.
	handle.setVisible(false);
	send(QEvent::MouseButtonPress, centre, Qt::LeftButton);
	send(QEvent::MouseButtonRelease, centre, Qt::NoButton);
	EXPECT_EQ(manipulator.presses, 1);

	EXPECT_TRUE(view.removeInteractiveObject(&handle));
	// Removing the interactive object also takes its GlMesh out of the volume view.
	EXPECT_FALSE(view.volumeView()->contains(handle.glObject()));
}
