/*
 * Builds the robot models the visualisation tests load. MeshRobot writes a tetrahedron OBJ into
 * its temporary directory and loads a URDF whose visuals refer to it and to a path never written.
 * robotWithoutMeshes loads a robot with a box visual and no mesh.
 */
#include "Tests/Source/Visualization/VisualizationFixtures.h"

#include "Tests/Source/RobotModel/ModelFixtures.h"
#include "Tests/TestSupport/TestRobotDescription.h"

namespace Kestrova {
namespace Robotics {
namespace Testing {

namespace {

// OBJ text: four vertices, at the origin and 0.01 along each axis, and four faces with 1-based
// vertex indices.
const std::string tetrahedron = "v 0 0 0\nv 0.01 0 0\nv 0 0.01 0\nv 0 0 0.01\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n";

std::string urdf(const std::string& mesh, const std::string& missing, const std::string& tipScale)
{
	::Kestrova::Testing::TestRobotDescription robot("meshes");
	robot.material("green", "0 1 0 1");
	robot.link("base").mesh(mesh).coloured("green");
	auto& arm = robot.link("arm");
	arm.mesh(missing);
	arm.mesh(mesh).at("0 0 0.1");
	robot.link("tip").mesh(mesh, tipScale);
	robot.revolute("joint_1", "base", "arm").at("0 0 0.2").limits(-2, 2);
	robot.fixed("joint_tip", "arm", "tip").at("0.3 0 0");
	return robot.urdf();
}

std::string noMeshUrdf()
{
	::Kestrova::Testing::TestRobotDescription robot("plain");
	robot.link("base").box("0.1 0.1 0.1");
	robot.link("tip");
	robot.revolute("joint_1", "base", "tip");
	return robot.urdf();
}

const std::string emptyRobotSrdf = ::Kestrova::Testing::TestRobotDescription("r").srdf();

}  // namespace

MeshRobot::MeshRobot(const std::string& tipScale)
{
	registerPathHandlersOnce();
	meshPath = std::string(m_directory.write("tetrahedron.obj", tetrahedron));
	// Only the directory path is joined; no file is written there, which makes the arm's first
	// visual fail to load.
	missingPath = std::string(m_directory.path() / "missing.obj");
	model = std::make_shared<const RobotModel>(
		RobotModel::loadFromBuffers("", urdf(meshPath, missingPath, tipScale), emptyRobotSrdf, "", {"base", "tip", "tip"}));
}

std::shared_ptr<const RobotModel> robotWithoutMeshes()
{
	registerPathHandlersOnce();
	// Static, so the model is built on the first call and every later call returns the same shared
	// instance.
	static const auto model = std::make_shared<const RobotModel>(
		RobotModel::loadFromBuffers("", noMeshUrdf(), emptyRobotSrdf, "", {"base", "tip", "tip"}));
	return model;
}

}  // namespace Testing
}  // namespace Robotics
}  // namespace Kestrova
