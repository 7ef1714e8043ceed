#include "Tests/Source/Visualization/VisualizationFixtures.h"

#include "Tests/Source/RobotModel/ModelFixtures.h"

namespace Kestrova {
namespace Robotics {
namespace Testing {

namespace {

const std::string tetrahedron = "v 0 0 0\nv 0.01 0 0\nv 0 0.01 0\nv 0 0 0.01\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n";

std::string urdf(const std::string& mesh, const std::string& missing, const std::string& tipScale)
{
	return R"(<?xml version="1.0"?>
<robot name="meshes">
  <material name="green"><color rgba="0 1 0 1"/></material>
  <link name="base">
    <visual><geometry><mesh filename=")" +
		mesh + R"("/></geometry><material name="green"/></visual>
  </link>
  <link name="arm">
    <visual><geometry><mesh filename=")" +
		missing + R"("/></geometry></visual>
    <visual><origin xyz="0 0 0.1"/><geometry><mesh filename=")" +
		mesh + R"("/></geometry></visual>
  </link>
  <link name="tip">
    <visual><geometry><mesh filename=")" +
		mesh + R"(" scale=")" + tipScale + R"("/></geometry></visual>
  </link>
  <joint name="joint_1" type="revolute">
    <parent link="base"/><child link="arm"/>
    <origin xyz="0 0 0.2"/><axis xyz="0 0 1"/>
    <limit lower="-2" upper="2" effort="1" velocity="1"/>
  </joint>
  <joint name="joint_tip" type="fixed">
    <parent link="arm"/><child link="tip"/>
    <origin xyz="0.3 0 0"/>
  </joint>
</robot>
)";
}

const std::string noMeshUrdf = R"(<?xml version="1.0"?>
<robot name="plain">
  <link name="base"><visual><geometry><box size="0.1 0.1 0.1"/></geometry></visual></link>
  <link name="tip"/>
  <joint name="joint_1" type="revolute">
    <parent link="base"/><child link="tip"/>
    <axis xyz="0 0 1"/><limit lower="-1" upper="1" effort="1" velocity="1"/>
  </joint>
</robot>
)";

const std::string emptyRobotSrdf = R"(<?xml version="1.0"?><robot name="r"/>)";

}  // namespace

MeshRobot::MeshRobot(const std::string& tipScale)
{
	registerPathHandlersOnce();
	meshPath = std::string(m_directory.write("tetrahedron.obj", tetrahedron));
	missingPath = std::string(m_directory.path() / "missing.obj");
	model = std::make_shared<const RobotModel>(
		RobotModel::loadFromBuffers("", urdf(meshPath, missingPath, tipScale), emptyRobotSrdf, "", {"base", "tip", "tip"}));
}

std::shared_ptr<const RobotModel> robotWithoutMeshes()
{
	registerPathHandlersOnce();
	static const auto model = std::make_shared<const RobotModel>(
		RobotModel::loadFromBuffers("", noMeshUrdf, emptyRobotSrdf, "", {"base", "tip", "tip"}));
	return model;
}

}  // namespace Testing
}  // namespace Robotics
}  // namespace Kestrova
