#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>

#include <QApplication>
#include <QDir>
#include <QImage>

#include "Host/Geometry/Mesh.h"
#include "Host/Render/GlVolumeView.h"
#include "Host/Render/ImageView3D.h"
#include "Source/Model/RobotDescription.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/Runtime/RobotState.h"
#include "Source/Visualization/RobotVisualization.h"
#include "Tests/Host/Render/GlTestSupport.h"
#include "Tests/Source/RobotModel/ModelFixtures.h"
#include "Tests/Source/Runtime/RuntimeFixtures.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;

namespace {

struct Scene
{
	std::string name;
	std::shared_ptr<const RobotModel> model;
	/// Leading joint values; the others stay in the middle of their range.
	std::vector<double> joints;
};

std::shared_ptr<const RobotModel> ur5eModel()
{
	static const auto model =
		std::make_shared<const RobotModel>(Robotics::Testing::loadEmbedded(Robotics::Testing::urArm("ur5e")));
	return model;
}

std::vector<Scene> scenes()
{
	return {
		{"panda-neutral", Robotics::Testing::pandaHandModel(), {}},
		{"panda-reaching", Robotics::Testing::pandaHandModel(), {0.9, 0.5, 0.0, -1.3, 0.0, 1.9, 0.785}},
		{"ur5e-upright", ur5eModel(), {0.0, -1.571, 0.0, -1.571, 0.0, 0.0}},
		{"ur5e-working", ur5eModel(), {0.6, -1.2, 1.5, -1.9, -1.571, 0.3}},
	};
}

/// The background colour the view draws on row y of an image of that height.
QColor backgroundAt(const ImageView3D& view, int y, int height)
{
	const double t = height > 1 ? double(y) / (height - 1) : 0.0;
	const QColor top = view.backgroundTop(), bottom = view.backgroundBottom();
	return QColor::fromRgbF(top.redF() + t * (bottom.redF() - top.redF()), top.greenF() + t * (bottom.greenF() - top.greenF()),
		top.blueF() + t * (bottom.blueF() - top.blueF()));
}

// The tests' descriptions hold the scene's name, never the bytes of its pointers.
void PrintTo(const Scene& scene, std::ostream* out)
{
	*out << scene.name;
}

class RobotPixelTest : public ::testing::TestWithParam<Scene>
{
protected:
	void SetUp() override
	{
		std::string reason;
		if (!Kestrova::Testing::glApplication(&reason))
			GTEST_SKIP() << "No display for GL tests: " << reason;
	}
};

}  // namespace

TEST_P(RobotPixelTest, RobotColourWhereTheLinksAreAndBackgroundElsewhere)
{
	const Scene& scene = GetParam();
	auto instance = std::make_shared<RobotInstance>(scene.model);
	RobotState state(instance);
	for (size_t i = 0; i < scene.joints.size(); ++i)
		state.jointState.position.measured[static_cast<Eigen::Index>(i)] = scene.joints[i];

	ImageView3D view;
	RobotVisualization visualization(state, nullptr);
	visualization.setOutputView(view.volumeView());
	visualization.draw(false);
	visualization.show();
	const int width = 480, height = 480;
	const QImage image = Kestrova::Testing::renderView(view, width, height);
	ASSERT_FALSE(image.isNull());
	if (const char* directory = std::getenv("KESTROVA_SCREENSHOT_DIR"))
		image.save(QDir(directory).filePath(QString::fromStdString("robot-" + scene.name + ".png")));

	auto isBackground = [&](int x, int y) {
		return Kestrova::Testing::near(image.pixelColor(x, y), backgroundAt(view, y, height), 4);
	};

	// Every link with a mesh: its frame's origin lies inside the robot's picture.
	const auto cs = state.cartesianState();
	ASSERT_TRUE(cs);
	int checked = 0;
	for (const RobotLinkDescription& link : scene.model->description()->links)
	{
		if (link.visuals.empty())
			continue;
		const auto world_T_link = state.world_T_namedLink(link.name);
		ASSERT_TRUE(world_T_link) << link.name;
		const auto pixel = view.project(world_T_link->translation());
		ASSERT_TRUE(pixel) << link.name;
		const int x = static_cast<int>(pixel->x()), y = static_cast<int>(pixel->y());
		ASSERT_TRUE(image.rect().contains(x, y)) << link.name << " projects outside the view";
		EXPECT_FALSE(isBackground(x, y)) << link.name << " at (" << x << ", " << y << ") shows "
										 << image.pixelColor(x, y).name().toStdString();
		++checked;
	}
	EXPECT_GE(checked, 6);

	// Outside the picture of every mesh's bounds nothing but background.
	QRect robot;
	for (const auto& mesh : visualization.meshes())
	{
		const Eigen::AlignedBox3d box = mesh->bounds();
		for (int i = 0; i < 8; ++i)
		{
			const Eigen::Vector3d corner = box.corner(static_cast<Eigen::AlignedBox3d::CornerType>(i));
			const auto pixel = view.project((mesh->matrixToWorld() * corner.homogeneous()).head<3>());
			ASSERT_TRUE(pixel);
			robot |= QRect(static_cast<int>(pixel->x()), static_cast<int>(pixel->y()), 1, 1);
		}
	}
	robot.adjust(-2, -2, 2, 2);
	int outside = 0;
	for (int y = 0; y < height; y += 8)
		for (int x = 0; x < width; x += 8)
			if (!robot.contains(x, y))
			{
				EXPECT_TRUE(isBackground(x, y)) << "(" << x << ", " << y << ")";
				++outside;
			}
	EXPECT_GT(outside, 100);
	visualization.hide();
}

INSTANTIATE_TEST_SUITE_P(
	PandaAndUr5e, RobotPixelTest, ::testing::ValuesIn(scenes()), [](const ::testing::TestParamInfo<Scene>& info) {
		std::string name = info.param.name;
		for (char& c : name)
			if (c == '-')
				c = '_';
		return name;
	});
