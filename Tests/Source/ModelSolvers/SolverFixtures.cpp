#include "Tests/Source/ModelSolvers/SolverFixtures.h"

#include <random>
#include <stdexcept>

#include "Source/Common/IO.h"

namespace Kestrova {
namespace Robotics {
namespace Testing {
namespace {

std::string readEmbedded(const std::string& path)
{
	static const bool registered = [] {
		IO::registerDefaultPathHandlers();
		return true;
	}();
	(void)registered;
	auto bytes = IO::readFile("robres://" + path);
	if (!bytes)
		throw std::runtime_error("missing embedded description " + path);
	return bytes->toString();
}

const std::string frankaFolder = "Robots/franka/franka_description/urdf/";
const std::string ur5eFolder = "Robots/universal_robot/ur_description/urdf/ur5e/";

const std::string sliderUrdf = R"(<?xml version="1.0"?>
<robot name="slider">
  <link name="base"/>
  <link name="carriage"/>
  <link name="arm"/>
  <link name="tip"/>
  <joint name="slide" type="prismatic">
    <parent link="base"/><child link="carriage"/>
    <origin xyz="0 0 0.1"/><axis xyz="1 0 0"/>
    <limit lower="-0.1" upper="0.2" effort="1" velocity="1"/>
  </joint>
  <joint name="turn" type="revolute">
    <parent link="carriage"/><child link="arm"/>
    <axis xyz="0 0 1"/>
    <limit lower="-3" upper="3" effort="1" velocity="1"/>
  </joint>
  <joint name="arm_tip" type="fixed">
    <parent link="arm"/><child link="tip"/>
    <origin xyz="0.5 0 0"/>
  </joint>
</robot>)";

const std::string sliderSrdf = R"(<?xml version="1.0"?>
<robot name="slider">
  <group name="all"><chain base_link="base" tip_link="tip"/></group>
</robot>)";

const std::string branchedUrdf = R"(<?xml version="1.0"?>
<robot name="branched">
  <link name="base"/>
  <link name="l1"/>
  <link name="side"/>
  <link name="l3"/>
  <link name="tip"/>
  <joint name="j1" type="revolute">
    <parent link="base"/><child link="l1"/>
    <origin xyz="0 0 0.2"/><axis xyz="0 0 1"/>
    <limit lower="-3" upper="3" effort="1" velocity="1"/>
  </joint>
  <joint name="j2_side" type="revolute">
    <parent link="l1"/><child link="side"/>
    <origin xyz="0 0.1 0"/><axis xyz="1 0 0"/>
    <limit lower="-1" upper="1" effort="1" velocity="1"/>
  </joint>
  <joint name="j3" type="revolute">
    <parent link="l1"/><child link="l3"/>
    <origin xyz="0 0 0.3"/><axis xyz="0 1 0"/>
    <limit lower="-2" upper="2" effort="1" velocity="1"/>
  </joint>
  <joint name="l3_tip" type="fixed">
    <parent link="l3"/><child link="tip"/>
    <origin xyz="0.4 0 0"/>
  </joint>
</robot>)";

const std::string branchedSrdf = R"(<?xml version="1.0"?>
<robot name="branched">
  <group name="split"><link name="l1"/><link name="l3"/><link name="tip"/></group>
  <group name="tip_only"><link name="tip"/></group>
</robot>)";

}  // namespace

const RobotTree& pandaArmTree()
{
	static const RobotTree tree(readEmbedded(frankaFolder + "panda_arm.urdf"), readEmbedded(frankaFolder + "panda_arm.srdf"));
	return tree;
}

const RobotTree& pandaHandTree()
{
	static const RobotTree tree(
		readEmbedded(frankaFolder + "panda_arm_hand.urdf"), readEmbedded(frankaFolder + "panda_arm_hand.srdf"));
	return tree;
}

const RobotTree& ur5eTree()
{
	static const RobotTree tree(readEmbedded(ur5eFolder + "ur5e.urdf"), readEmbedded(ur5eFolder + "ur5e.srdf"));
	return tree;
}

const RobotTree& sliderTree()
{
	static const RobotTree tree(sliderUrdf, sliderSrdf);
	return tree;
}

const RobotTree& branchedTree()
{
	static const RobotTree tree(branchedUrdf, branchedSrdf);
	return tree;
}

double translationError(const Eigen::Isometry3d& a, const Eigen::Isometry3d& b)
{
	return (a.translation() - b.translation()).cwiseAbs().maxCoeff();
}

double rotationError(const Eigen::Isometry3d& a, const Eigen::Isometry3d& b)
{
	return Eigen::AngleAxisd(a.linear().transpose() * b.linear()).angle();
}

Eigen::VectorXd randomJointsWithinLimits(const std::vector<std::pair<double, double>>& limits, unsigned int seed)
{
	std::mt19937 generator(seed);
	Eigen::VectorXd q(static_cast<Eigen::Index>(limits.size()));
	for (size_t i = 0; i < limits.size(); ++i)
	{
		const double margin = 0.1 * (limits[i].second - limits[i].first);
		std::uniform_real_distribution<double> distribution(limits[i].first + margin, limits[i].second - margin);
		q(static_cast<Eigen::Index>(i)) = distribution(generator);
	}
	return q;
}

}  // namespace Testing
}  // namespace Robotics
}  // namespace Kestrova
