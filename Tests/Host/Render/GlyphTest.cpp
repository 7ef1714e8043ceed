#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <QApplication>

#include "Host/Geometry/Mesh.h"
#include "Host/Render/GlCoordinateSystem.h"
#include "Host/Render/GlMesh.h"
#include "Host/Render/GlPointBasedAnnotation.h"
#include "Host/Render/GlPoseGraph.h"
#include "Host/Render/GlVolumeView.h"
#include "Host/Render/ImageView3D.h"
#include "Host/Render/Interactive.h"
#include "Tests/Host/Render/GlTestSupport.h"

using namespace Kestrova;

namespace {

class GlyphTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		std::string reason;
		if (!Testing::glApplication(&reason))
			GTEST_SKIP() << "No display for GL tests: " << reason;
		view = std::make_unique<ImageView3D>();
		// A fixed camera looking at the origin, so that every case sees the same picture.
		GL::Camera camera;
		camera.setTarget(Eigen::Vector3d(50, 50, 50));
		camera.setDistance(600.0);
		view->setCamera(camera);
	}

	/// Whether a pixel within one pixel of where the world point appears has a
	/// colour in which the channel (0 red, 1 green, 2 blue) dominates: thin lines
	/// are smoothed, so the one pixel under the point may be a blend.
	bool shows(const QImage& image, const Eigen::Vector3d& point, int channel)
	{
		const auto pixel = view->project(point);
		EXPECT_TRUE(pixel);
		if (!pixel)
			return false;
		for (int dy = -1; dy <= 1; ++dy)
			for (int dx = -1; dx <= 1; ++dx)
			{
				const QPoint p(static_cast<int>(pixel->x()) + dx, static_cast<int>(pixel->y()) + dy);
				if (image.rect().contains(p) && dominant(image.pixelColor(p), channel))
					return true;
			}
		return false;
	}

	static bool dominant(const QColor& c, int channel)
	{
		const int v[3] = {c.red(), c.green(), c.blue()};
		if (channel == 3)  // yellow
			return c.red() > 150 && c.green() > 150 && c.blue() < 100;
		return v[channel] > 150 && v[channel] > v[(channel + 1) % 3] + 60 && v[channel] > v[(channel + 2) % 3] + 60;
	}

	/// Made in SetUp, once the application exists.
	std::unique_ptr<ImageView3D> view;
};

}  // namespace

TEST_F(GlyphTest, CoordinateSystemDrawsItsAxesInRedGreenBlueAtItsScale)
{
	Interactive<GlCoordinateSystem> marker;
	marker->setScaling(100.0);
	marker->setScaling(-1.0);
	EXPECT_EQ(marker->scaling(), 100.0);
	ASSERT_TRUE(view->addInteractiveObject(&marker));
	const QImage image = Testing::renderView(*view);
	EXPECT_TRUE(shows(image, {60, 0, 0}, 0));
	EXPECT_TRUE(shows(image, {0, 60, 0}, 1));
	EXPECT_TRUE(shows(image, {0, 0, 60}, 2));
	EXPECT_FALSE(shows(image, {140, 0, 0}, 0)) << "the axis ends at the scaling";

	marker.setVisible(false);
	const QImage hidden = Testing::renderView(*view);
	EXPECT_FALSE(shows(hidden, {60, 0, 0}, 0));
	view->removeInteractiveObject(&marker);
}

TEST_F(GlyphTest, PointIsMarkedAsACrossOnTopOfTheScene)
{
	Interactive<GlPoint> tcp;
	tcp->setShowPointsAsCrosses(true);
	tcp->setColor({1.0, 1.0, 0.0});
	tcp->setPointSize(20.0);
	// Set from another thread, as a stream listener does.
	std::thread([&] { tcp->setPoint({50, 50, 50}); }).join();
	EXPECT_EQ(tcp->point(), Eigen::Vector3d(50, 50, 50));
	ASSERT_TRUE(view->addInteractiveObject(&tcp));
	const QImage image = Testing::renderView(*view);
	EXPECT_TRUE(shows(image, {60, 50, 50}, 3));
	EXPECT_TRUE(shows(image, {50, 50, 40}, 3));
	view->removeInteractiveObject(&tcp);
}

TEST_F(GlyphTest, PoseGraphJoinsItsPosesInItsColourWhilePosesArriveFromAnotherThread)
{
	GlPoseGraph graph;
	graph.setColor({1.0, 0.0, 0.0});
	Eigen::Matrix4d a = Eigen::Matrix4d::Identity(), b = Eigen::Matrix4d::Identity();
	a.topRightCorner<3, 1>() = Eigen::Vector3d(0, 100, 0);
	b.topRightCorner<3, 1>() = Eigen::Vector3d(100, 100, 100);
	graph.setPoses({a, b});
	ASSERT_TRUE(view->addObject(&graph));
	EXPECT_TRUE(view->volumeView()->contains(&graph));
	QImage image = Testing::renderView(*view);
	EXPECT_TRUE(shows(image, {50, 100, 50}, 0));

	// Poses replaced on a producer thread while the view draws.
	std::atomic<bool> stop{false};
	std::thread producer([&] {
		for (int i = 0; !stop.load(); ++i)
			graph.setPoses({a, b, i % 2 ? a : b});
	});
	for (int i = 0; i < 5; ++i)
		image = Testing::renderView(*view);
	stop = true;
	producer.join();

	graph.setPoses({});
	image = Testing::renderView(*view);
	EXPECT_FALSE(shows(image, {50, 100, 50}, 0));
	EXPECT_TRUE(view->removeObject(&graph));
}

TEST_F(GlyphTest, CoordinateSystemArrowsAreSolidAndShowThroughWhatHidesThem)
{
	// A robot's base frame lies inside its base plate: here a grey box around the
	// origin hides the first 40 mm of every axis.
	const double h = 40.0;
	std::vector<Eigen::Vector3d> corners;
	for (int i = 0; i < 8; ++i)
		corners.emplace_back(i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h);
	const std::vector<Eigen::Vector3i> faces = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4}, {2, 6, 3},
		{3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
	auto plate =
		Mesh::createFromArrays(corners, {}, std::vector<Eigen::Vector3f>(8, Eigen::Vector3f(0.5f, 0.5f, 0.5f)), {}, faces);
	GlMesh plateMesh(plate.get());
	plateMesh.setFaceNormalsEnabled(true);
	ASSERT_TRUE(view->addObject(&plateMesh));
	const QImage plateOnly = Testing::renderView(*view);

	Interactive<GlCoordinateSystem> marker;
	marker->setScaling(100.0);
	ASSERT_TRUE(view->addInteractiveObject(&marker));
	const QImage image = Testing::renderView(*view);
	// Hidden parts: tinted in the axis colour, where the plate alone is grey.
	for (int axis = 0; axis < 3; ++axis)
	{
		const Eigen::Vector3d inside = 20.0 * Eigen::Vector3d::Unit(axis);
		const auto pixel = view->project(inside);
		ASSERT_TRUE(pixel);
		const QPoint p(static_cast<int>(pixel->x()), static_cast<int>(pixel->y()));
		const QColor before = plateOnly.pixelColor(p), after = image.pixelColor(p);
		const int channel[3] = {after.red() - before.red(), after.green() - before.green(), after.blue() - before.blue()};
		EXPECT_GT(channel[axis], 20) << "axis " << axis << " shows through the plate: " << before.name().toStdString() << " -> "
									 << after.name().toStdString();
	}
	// Visible parts: arrows a few pixels thick, not hairlines.
	const auto tip = view->project({82.0, 0.0, 0.0});
	ASSERT_TRUE(tip);
	int redRows = 0;
	for (int dy = -4; dy <= 4; ++dy)
		redRows += dominant(image.pixelColor(static_cast<int>(tip->x()), static_cast<int>(tip->y()) + dy), 0) ? 1 : 0;
	EXPECT_GE(redRows, 5);
	view->removeInteractiveObject(&marker);
	view->removeObject(&plateMesh);
}
