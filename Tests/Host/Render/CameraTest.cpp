#include <gtest/gtest.h>

#include <cmath>

#include "Host/Render/Camera.h"

using namespace Kestrova;
using GL::Camera;

TEST(Camera, ProjectAndRayAgree)
{
	Camera camera;
	camera.setTarget({100.0, -50.0, 300.0});
	camera.setDistance(1500.0);
	camera.setAzimuth(1.1);
	camera.setElevation(0.4);
	const int width = 640, height = 480;
	const std::vector<Eigen::Vector3d> points = {{100.0, -50.0, 300.0}, {0.0, 0.0, 0.0}, {250.0, 120.0, 500.0}};
	for (const auto& point : points)
	{
		auto pixel = camera.project(point, width, height);
		ASSERT_TRUE(pixel);
		GL::Ray ray = camera.ray(*pixel, width, height);
		// The ray through the pixel passes through the point.
		const double t = (point - ray.origin).dot(ray.direction);
		EXPECT_LT((ray.at(t) - point).norm(), 1e-6 * (1.0 + t)) << point.transpose();
	}
	// The target is in the middle of the image.
	auto centre = camera.project(camera.target(), width, height);
	ASSERT_TRUE(centre);
	EXPECT_NEAR(centre->x(), width / 2.0, 1e-9);
	EXPECT_NEAR(centre->y(), height / 2.0, 1e-9);
	// Behind the camera nothing projects.
	const Eigen::Vector3d behind = camera.position() + (camera.position() - camera.target());
	EXPECT_FALSE(camera.project(behind, width, height));
	EXPECT_FALSE(camera.project(camera.target(), 0, height));
}

TEST(Camera, MouseGesturesKeepTheWorldUpright)
{
	Camera camera;
	const Eigen::Vector3d target = camera.target();
	const double distance = camera.distance();

	camera.orbit(100.0, 0.0);
	EXPECT_EQ(camera.target(), target);
	EXPECT_NEAR(camera.distance(), distance, 1e-9);
	// The world's z axis still points up on screen.
	const Eigen::Matrix4d view = camera.camera_T_world();
	EXPECT_GT((view.topLeftCorner<3, 3>() * Eigen::Vector3d::UnitZ()).y(), 0.0);

	// Tilting stops short of the poles in both directions.
	camera.orbit(0.0, 1e6);
	EXPECT_LT(camera.elevation(), M_PI / 2.0);
	camera.orbit(0.0, -1e6);
	EXPECT_GT(camera.elevation(), -M_PI / 2.0);

	// Zooming divides the distance; nonsense factors change nothing.
	camera.zoom(2.0);
	EXPECT_NEAR(camera.distance(), distance / 2.0, 1e-9);
	for (double bad : {0.0, -1.0, std::nan(""), double(INFINITY)})
	{
		camera.zoom(bad);
		EXPECT_NEAR(camera.distance(), distance / 2.0, 1e-9);
	}

	// Panning moves the target in the image plane: the target's pixel follows the mouse.
	const int width = 400, height = 300;
	Camera panned = camera;
	panned.pan(40.0, -20.0, height);
	auto before = camera.project(camera.target(), width, height);
	auto after = panned.project(camera.target(), width, height);
	ASSERT_TRUE(before && after);
	EXPECT_NEAR(after->x() - before->x(), 40.0, 1e-6);
	EXPECT_NEAR(after->y() - before->y(), -20.0, 1e-6);
}

TEST(Camera, FitShowsTheWholeBox)
{
	for (double aspect : {0.5, 1.0, 2.5})
	{
		Camera camera;
		const Eigen::AlignedBox3d box(Eigen::Vector3d(-200.0, 0.0, 0.0), Eigen::Vector3d(300.0, 100.0, 900.0));
		camera.fit(box, aspect);
		EXPECT_TRUE(camera.target().isApprox(box.center()));
		const int height = 300;
		const int width = static_cast<int>(height * aspect);
		for (int i = 0; i < 8; ++i)
		{
			auto pixel = camera.project(box.corner(static_cast<Eigen::AlignedBox3d::CornerType>(i)), width, height);
			ASSERT_TRUE(pixel);
			EXPECT_GE(pixel->x(), 0.0);
			EXPECT_LE(pixel->x(), width);
			EXPECT_GE(pixel->y(), 0.0);
			EXPECT_LE(pixel->y(), height);
		}
	}
	// An empty box changes nothing.
	Camera camera;
	const double distance = camera.distance();
	camera.fit(Eigen::AlignedBox3d(), 1.0);
	EXPECT_EQ(camera.distance(), distance);
}
