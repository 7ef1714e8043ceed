#pragma once

#include <string>

#include <Eigen/Core>

#include "Source/Model/RobotModel.h"

namespace Kestrova {
namespace Robotics {
namespace Testing {

/// A three-link arm whose root "base" sorts after its child "arm_1": a revolute
/// joint (-1..1 rad), a prismatic joint (0..0.04 m) and a fixed tip. "base" has a
/// box visual, "arm_1" a mesh 0.1 m up with a material, "arm_2" a plain mesh.
inline const std::string customUrdf = R"(<?xml version="1.0"?>
<robot name="custom">
  <material name="red"><color rgba="1 0 0 0.5"/></material>
  <link name="base">
    <visual><geometry><box size="0.1 0.1 0.1"/></geometry></visual>
  </link>
  <link name="arm_1">
    <visual>
      <origin xyz="0 0 0.1" rpy="0 0 0"/>
      <geometry><mesh filename="robres://Robots/custom/arm_1.ply" scale="1 2 3"/></geometry>
      <material name="red"/>
    </visual>
  </link>
  <link name="arm_2">
    <visual><geometry><mesh filename="meshes/arm_2.ply"/></geometry></visual>
  </link>
  <link name="tip"/>
  <joint name="joint_1" type="revolute">
    <parent link="base"/><child link="arm_1"/>
    <origin xyz="0 0 0.2"/><axis xyz="0 0 1"/>
    <limit lower="-1" upper="1" effort="1" velocity="1"/>
  </joint>
  <joint name="joint_2" type="prismatic">
    <parent link="arm_1"/><child link="arm_2"/>
    <origin xyz="0.3 0 0"/><axis xyz="1 0 0"/>
    <limit lower="0" upper="0.04" effort="1" velocity="1"/>
  </joint>
  <joint name="joint_tip" type="fixed">
    <parent link="arm_2"/><child link="tip"/>
    <origin xyz="0 0 0.05"/>
  </joint>
</robot>
)";

inline const std::string noGroupsSrdf = R"(<?xml version="1.0"?><robot name="custom"/>)";

/// Group "arm" misses "base"; group "tip_only" holds one link.
inline const std::string partialGroupsSrdf = R"(<?xml version="1.0"?>
<robot name="custom">
  <group name="arm"><chain base_link="arm_1" tip_link="tip"/></group>
  <group name="tip_only"><link name="tip"/></group>
</robot>
)";

/// Registers the "rob://" and "robres://" handlers once per test program.
void registerPathHandlersOnce();

struct EmbeddedRobot
{
	std::string label;
	std::string directory;
	std::string urdf;
	std::string srdf;
	std::string group;
	RobotModel::NotableFrames frames;
};

EmbeddedRobot pandaArm();
EmbeddedRobot pandaArmHand();
EmbeddedRobot urArm(const std::string& arm);

RobotModel loadEmbedded(const EmbeddedRobot& robot);

/// A tree vector holding the values of the named SRDF group state, zero elsewhere.
Eigen::VectorXd groupStateVector(const RobotModel& model, const std::string& state);

}  // namespace Testing
}  // namespace Robotics
}  // namespace Kestrova
