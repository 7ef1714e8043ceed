#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>

#include <QApplication>
#include <QDir>
#include <QImage>

#include "Host/Core/Log.h"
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
#include "Tests/TestSupport/TemporaryDirectory.h"
#include "Tests/TestSupport/TestRobotDescription.h"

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

namespace {

/// A square pyramid (40 mm base, 40 mm high) standing on the xy plane, its
/// base at x 20..60 mm and y 40..80 mm, with one normal per face ("vn") so that
/// its lighting comes from the file's normals. Metres, as in a description.
const char* const pyramidObj = R"(v 0.02 0.04 0
v 0.06 0.04 0
v 0.06 0.08 0
v 0.02 0.08 0
v 0.04 0.06 0.04
vn 0 0 -1
vn 0 -0.894427191 0.447213595
vn 0.894427191 0 0.447213595
vn 0 0.894427191 0.447213595
vn -0.894427191 0 0.447213595
f 1//1 3//1 2//1
f 1//1 4//1 3//1
f 1//2 2//2 5//2
f 2//3 3//3 5//3
f 3//4 4//4 5//4
f 4//5 1//5 5//5
)";

Kestrova::Testing::TestRobotDescription mirroredPyramid(const std::string& meshPath)
{
	Kestrova::Testing::TestRobotDescription robot("mirrored");
	robot.material("steel", "0.3 0.5 0.7 1");
	robot.link("base").mesh(meshPath, "1 -1 1").coloured("steel");
	robot.link("tip");
	robot.revolute("joint_1", "base", "tip");
	return robot;
}

/// The colour the view's lit shader gives a surface of that material colour
/// (ambient = diffuse = specular, shininess 0) whose normal, in camera
/// coordinates, points to the viewer.
QColor litColour(const Eigen::Vector3d& colour, const Eigen::Vector3d& cameraNormal)
{
	const Eigen::Vector3d key = Eigen::Vector3d(0.35, 0.55, 0.75).normalized();
	const Eigen::Vector3d fill = Eigen::Vector3d(-0.6, -0.15, 0.5).normalized();
	const double lambert = 0.72 * std::max(cameraNormal.dot(key), 0.0) + 0.28 * std::max(cameraNormal.dot(fill), 0.0);
	const Eigen::Vector3d lit = ((0.3 + lambert) * colour).cwiseMin(Eigen::Vector3d::Ones());
	return QColor::fromRgbF(lit.x(), lit.y(), lit.z());
}

}  // namespace

// A visual scaled by (1, -1, 1) is the mirror image of its mesh: drawn on the
// other side of the xz plane, and lit on its outer side, as if its file had
// held the mirrored pyramid.
TEST(RobotPixelMirror, AMirroredVisualIsDrawnWhereTheMirrorPutsItAndLitOnItsOuterSide)
{
	std::string reason;
	if (!Kestrova::Testing::glApplication(&reason))
		GTEST_SKIP() << "No display for GL tests: " << reason;
	Robotics::Testing::registerPathHandlersOnce();
	Kestrova::Testing::TemporaryDirectory folder;
	const std::string meshPath = folder.write("pyramid.obj", pyramidObj).toString();
	auto model = std::make_shared<const RobotModel>(RobotModel::loadFromBuffers(
		"", mirroredPyramid(meshPath).urdf(), mirroredPyramid(meshPath).srdf(), "", {"base", "tip", "tip"}));
	Log::ScopedCapture log(Log::Warning);
	ImageView3D view;
	RobotVisualization visualization(std::make_shared<RobotInstance>(model), nullptr);
	ASSERT_EQ(visualization.meshes().size(), 1u) << "the mirrored visual is drawn";
	EXPECT_TRUE(log->texts(Log::Error, "RobotVisualization").empty());

	GL::Camera camera;
	camera.setTarget(Eigen::Vector3d(40, 0, 20));
	camera.setDistance(330);
	camera.setAzimuth(-M_PI / 4);  // in front of +x and -y
	camera.setElevation(0.5);
	view.setCamera(camera);
	visualization.setOutputView(view.volumeView());
	visualization.draw(false);
	visualization.show();
	const int width = 400, height = 300;
	const QImage image = Kestrova::Testing::renderView(view, width, height);
	ASSERT_FALSE(image.isNull());
	if (const char* directory = std::getenv("KESTROVA_SCREENSHOT_DIR"))
		image.save(QDir(directory).filePath("robot-mirrored-visual.png"));

	visualization.hide();
	const QImage withoutRobot = Kestrova::Testing::renderView(view, width, height);
	auto pixelAt = [&](const QImage& picture, const Eigen::Vector3d& point) {
		const auto pixel = view.project(point);
		EXPECT_TRUE(pixel && picture.rect().contains(static_cast<int>(pixel->x()), static_cast<int>(pixel->y())));
		return pixel ? picture.pixelColor(static_cast<int>(pixel->x()), static_cast<int>(pixel->y())) : QColor();
	};
	// Where the file's pyramid would stand the robot draws nothing.
	const Eigen::Vector3d unmirroredCentre(40, 60, 10);
	EXPECT_TRUE(Kestrova::Testing::near(pixelAt(image, unmirroredCentre), pixelAt(withoutRobot, unmirroredCentre), 2));

	// The two faces the camera sees of the mirrored pyramid (base at y -80..-40):
	// each in the colour its outward normal gives it.
	const Eigen::Vector3d apex(40, -60, 40);
	struct Face
	{
		const char* name;
		Eigen::Vector3d a, b;
		Eigen::Vector3d outward;
	};
	const Face faces[] = {
		{"the face towards -y", Eigen::Vector3d(20, -80, 0), Eigen::Vector3d(60, -80, 0), Eigen::Vector3d(0, -2, 1)},
		{"the face towards +x", Eigen::Vector3d(60, -80, 0), Eigen::Vector3d(60, -40, 0), Eigen::Vector3d(2, 0, 1)},
	};
	const Eigen::Matrix3d camera_R_world = view.camera().camera_T_world().topLeftCorner<3, 3>();
	for (const Face& face : faces)
	{
		const Eigen::Vector3d centre = (face.a + face.b + apex) / 3.0;
		const QColor expected = litColour(Eigen::Vector3d(0.3, 0.5, 0.7), camera_R_world * face.outward.normalized());
		const QColor drawn = pixelAt(image, centre);
		EXPECT_TRUE(Kestrova::Testing::near(drawn, expected, 3))
			<< face.name << ": drawn " << drawn.name().toStdString() << ", lit from outside " << expected.name().toStdString();
	}
}

INSTANTIATE_TEST_SUITE_P(
	PandaAndUr5e, RobotPixelTest, ::testing::ValuesIn(scenes()), [](const ::testing::TestParamInfo<Scene>& info) {
		std::string name = info.param.name;
		for (char& c : name)
			if (c == '-')
				c = '_';
		return name;
	});
