/*
 * Exercises DataMatrixTransformer on a real ImageView3D. It covers the seven handle parts (one
 * in-plane part, three translation arrows and three rotation rings), how they join and leave the
 * view, change signals from handle shapes, and mouse drags that move a Data's matrix. The fixture
 * skips when GL has no display, sets a camera aimed at the origin from 500 away and renders once
 * at 400 by 400. pixelOf maps world points to pixels, and drag sends a press, four moves and a
 * release straight to the view. RecordingTransformer logs event types, so a test can check the
 * Start-to-Stop order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include <Eigen/Geometry>
#include <QApplication>
#include <QMouseEvent>

#include "Host/Data/Data.h"
#include "Host/Render/DataMatrixTransformer.h"
#include "Host/Render/GlInPlaneTransformer.h"
#include "Host/Render/GlRotationTransformer.h"
#include "Host/Render/GlTranslationTransformer.h"
#include "Host/Render/GlVolumeView.h"
#include "Host/Render/ImageView3D.h"
#include "Host/Render/InteractiveObject.h"
#include "Tests/Host/Render/GlTestSupport.h"

using namespace Kestrova;

namespace {

/// Records the events the transformer receives, after the host's own handling.
class RecordingTransformer : public DataMatrixTransformer
{
public:
	using DataMatrixTransformer::DataMatrixTransformer;

	void onStartEvent(TransformerManipulator* manipulator, TransformerManipulatorEvent* event) override
	{
		DataMatrixTransformer::onStartEvent(manipulator, event);
		types.push_back(event->type);
	}
	void onMoveEvent(TransformerManipulator* manipulator, TransformerManipulatorEvent* event) override
	{
		DataMatrixTransformer::onMoveEvent(manipulator, event);
		types.push_back(event->type);
	}
	void onStopEvent(TransformerManipulator* manipulator, TransformerManipulatorEvent* event) override
	{
		DataMatrixTransformer::onStopEvent(manipulator, event);
		types.push_back(event->type);
	}

	std::vector<TransformerManipulatorEvent::Type> types;
};

// Collects, in parts() order, the parts whose GL object is a Part. The tests index the result by
// axis and assert the axis before relying on it.
template <typename Part>
std::vector<Part*> partsOfType(const DataMatrixTransformer& transformer)
{
	std::vector<Part*> found;
	for (const auto& part : transformer.parts())
		if (auto* object = dynamic_cast<Part*>(part->glObject()))
			found.push_back(object);
	return found;
}

class DataMatrixTransformerTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		std::string reason;
		// The test is skipped with the reason when no GL application can be created.
		if (!Testing::glApplication(&reason))
			GTEST_SKIP() << "No display for GL tests: " << reason;
		view = std::make_unique<ImageView3D>();
		GL::Camera camera;
		camera.setTarget(Eigen::Vector3d(0, 0, 0));
		camera.setDistance(500.0);
		camera.setAzimuth(0.6);
		camera.setElevation(0.5);
		view->setCamera(camera);
		// Renders the view once at 400 by 400 before any test calls project or sends mouse events
		// to it.
		Testing::renderView(*view, 400, 400);
	}

	QPoint pixelOf(const Eigen::Vector3d& point)
	{
		const auto pixel = view->project(point);
		EXPECT_TRUE(pixel);
		// Rounds to the nearest pixel. A point that does not project fails the expectation and
		// gives a default QPoint.
		return pixel ? QPoint(static_cast<int>(std::lround(pixel->x())), static_cast<int>(std::lround(pixel->y()))) : QPoint();
	}

	void drag(const QPoint& from, const QPoint& to)
	{
		send(QEvent::MouseButtonPress, from, Qt::LeftButton);
		// Four equal steps: a drag from (0, 0) to (40, 0) moves through x = 10, 20, 30 and 40.
		const int steps = 4;
		for (int i = 1; i <= steps; ++i)
			send(QEvent::MouseMove, from + (to - from) * i / steps, Qt::LeftButton);
		send(QEvent::MouseButtonRelease, to, Qt::NoButton);
	}

	void send(QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons)
	{
		// button is the button that changed, so it is none for moves. buttons is the held set,
		// which the release passes as NoButton.
		const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
		QMouseEvent event(type, at, button, buttons, Qt::NoModifier);
		QApplication::sendEvent(view.get(), &event);
	}

	std::unique_ptr<ImageView3D> view;
};

}  // namespace

TEST_F(DataMatrixTransformerTest, HandlesJoinTheViewWithInitAndLeaveItWithTheTransformer)
{
	{
		RecordingTransformer transformer;
		// With no view yet, show and hide report false.
		EXPECT_FALSE(transformer.show()) << "no view yet";
		EXPECT_FALSE(transformer.hide());
		ASSERT_EQ(transformer.parts().size(), 7u);
		EXPECT_EQ(partsOfType<GlInPlaneTransformer>(transformer).size(), 1u);
		EXPECT_EQ(partsOfType<GlTranslationTransformer>(transformer).size(), 3u);
		EXPECT_EQ(partsOfType<GlRotationTransformer>(transformer).size(), 3u);

		transformer.init(view.get(), false);
		// After init(view, false) all seven parts are registered with the view and none is visible
		// until show.
		EXPECT_EQ(view->interactiveObjects().size(), 7u);
		for (const auto& part : transformer.parts())
			EXPECT_FALSE(part->isVisible());
		EXPECT_TRUE(transformer.show());
		for (const auto& part : transformer.parts())
			EXPECT_TRUE(part->isVisible());
		EXPECT_TRUE(transformer.hide());
		EXPECT_FALSE(transformer.parts().front()->isVisible());
	}
	// Destroying the transformer took all its objects out of the view.
	EXPECT_TRUE(view->interactiveObjects().empty());
	EXPECT_TRUE(view->volumeView()->objects().empty());
}

TEST_F(DataMatrixTransformerTest, PropertiesAnnounceOnlyRealChanges)
{
	GlTranslationTransformer arrow(0);
	GlRotationTransformer ring(1);
	int changes = 0;
	arrow.changed.connect([&] { ++changes; });
	ring.changed.connect([&] { ++changes; });
	const Eigen::Isometry3d offset(Eigen::Translation3d(0, 0, 20));
	for (int round = 0; round < 2; ++round)
	{
		arrow.setAxialOffset(30.0);
		arrow.setOnAxis(true);
		arrow.setOffset(offset);
		arrow.setDirection(Eigen::Matrix3d::Identity());
		ring.setInnerRadius(-5.0);
		ring.setOuterRadius(50.0);
		// The first round changes each of six properties once. The second repeats the same values
		// and adds nothing, so the count stays 6.
		EXPECT_EQ(changes, 6) << "round " << round;
	}
	// A negative inner radius is neither clamped nor rejected.
	EXPECT_EQ(ring.innerRadius(), -5.0) << "kept as given";
}

TEST_F(DataMatrixTransformerTest, MouseDragsMoveTheDataAlongAnArrowAboutARingAndInTheScreenPlane)
{
	Data data("target");
	RecordingTransformer transformer(&data);
	transformer.init(view.get(), true);

	// Arrow along X: the pose moves along X only, and the events come in order.
	GlTranslationTransformer* arrowX = partsOfType<GlTranslationTransformer>(transformer)[0];
	ASSERT_EQ(arrowX->axis(), 0);
	// The grab point sits 70% of the way along the arrow past its axial offset, so the press lands
	// on the arrow's shape.
	const double grab = arrowX->axialOffset() + 0.7 * arrowX->length();
	drag(pixelOf(Eigen::Vector3d(grab, 0, 0)), pixelOf(Eigen::Vector3d(grab + 60, 0, 0)));
	// At least Start, one Move and Stop were recorded.
	ASSERT_GE(transformer.types.size(), 3u);
	EXPECT_EQ(transformer.types.front(), TransformerManipulatorEvent::Start);
	EXPECT_EQ(transformer.types.back(), TransformerManipulatorEvent::Stop);
	Eigen::Matrix4d moved = data.matrix();
	// A 60-unit drag along X, within 3 for pixel rounding. Y and Z stay exactly 0, and the
	// rotation stays the identity.
	EXPECT_NEAR(moved(0, 3), 60.0, 3.0);
	EXPECT_NEAR(moved(1, 3), 0.0, 1e-9);
	EXPECT_NEAR(moved(2, 3), 0.0, 1e-9);
	EXPECT_TRUE((moved.topLeftCorner<3, 3>().isIdentity(1e-12)));
	EXPECT_EQ(transformer.matrix(), moved);

	// Ring about Z: a quarter turn about the pose's own origin.
	transformer.setMatrix(Eigen::Matrix4d(Eigen::Matrix4d::Identity()));
	GlRotationTransformer* ringZ = partsOfType<GlRotationTransformer>(transformer)[2];
	ASSERT_EQ(ringZ->axis(), 2);
	// Grabbed between the other rings' planes, so that only the Z ring is hit.
	const double r = 0.5 * (ringZ->innerRadius() + ringZ->outerRadius()) / std::sqrt(2.0);
	drag(pixelOf(Eigen::Vector3d(r, r, 0)), pixelOf(Eigen::Vector3d(-r, r, 0)));
	moved = data.matrix();
	const Eigen::AngleAxisd turn(Eigen::Matrix3d(moved.topLeftCorner<3, 3>()));
	// The quarter turn is checked within 0.1 rad, and the origin must not move.
	EXPECT_NEAR(turn.angle(), M_PI / 2, 0.1);
	EXPECT_NEAR(turn.axis().z(), 1.0, 1e-6);
	EXPECT_TRUE((moved.topRightCorner<3, 1>().isZero(1e-9)));

	// Ball: the pose moves in the screen plane, by what the mouse travelled there.
	transformer.setMatrix(Eigen::Matrix4d(Eigen::Matrix4d::Identity()));
	const QPoint start = pixelOf(Eigen::Vector3d::Zero());
	drag(start, start + QPoint(30, 0));
	moved = data.matrix();
	const Eigen::Vector3d shift = moved.topRightCorner<3, 1>();
	// The third row of camera_T_world's rotation, negated, is taken here as the line of sight. The
	// shift must be perpendicular to it.
	const Eigen::Vector3d viewDirection = -view->camera().camera_T_world().block<1, 3>(2, 0).transpose();
	EXPECT_GT(shift.norm(), 10.0);
	EXPECT_NEAR(shift.dot(viewDirection), 0.0, 1e-6);
	// The new origin must project within 1.5 pixels of where the mouse stopped, 30 pixels right of
	// the start.
	const auto landed = view->project(shift);
	ASSERT_TRUE(landed);
	EXPECT_NEAR(landed->x(), start.x() + 30, 1.5);
	EXPECT_NEAR(landed->y(), start.y(), 1.5);
}

TEST_F(DataMatrixTransformerTest, AlignedHandlesMoveAlongTheGivenFrame)
{
	RecordingTransformer transformer;
	transformer.init(view.get(), true);
	// The pose turned about Z, the handles aligned with the world: the X arrow
	// still drags along world X.
	transformer.setMatrix(Eigen::Matrix4d(Eigen::Isometry3d(Eigen::AngleAxisd(0.7, Eigen::Vector3d::UnitZ())).matrix()));
	// Every part whose GL object is a GlAxisTransformerObject gets the identity direction,
	// aligning it with the world axes instead of the turned pose.
	for (const auto& part : transformer.parts())
		if (auto* axisPart = dynamic_cast<GlAxisTransformerObject*>(part->glObject()))
			axisPart->setDirection(Eigen::Matrix3d::Identity());
	GlTranslationTransformer* arrowX = partsOfType<GlTranslationTransformer>(transformer)[0];
	EXPECT_TRUE(arrowX->worldAxis().isApprox(Eigen::Vector3d::UnitX()));
	const double grab = arrowX->axialOffset() + 0.7 * arrowX->length();
	drag(pixelOf(Eigen::Vector3d(grab, 0, 0)), pixelOf(Eigen::Vector3d(grab + 40, 0, 0)));
	const Eigen::Matrix4d moved = transformer.matrix();
	EXPECT_NEAR(moved(0, 3), 40.0, 3.0);
	EXPECT_NEAR(moved(1, 3), 0.0, 1e-9);
	// The drag only translated: the 0.7 rad turn about Z is kept to within 1e-12.
	EXPECT_NEAR((Eigen::AngleAxisd(Eigen::Matrix3d(moved.topLeftCorner<3, 3>())).angle()), 0.7, 1e-12);
}
