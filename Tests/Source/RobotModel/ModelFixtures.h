#pragma once

#include <string>

#include <Eigen/Core>

#include "Source/Model/RobotModel.h"
#include "Tests/TestSupport/TestRobotDescription.h"

namespace Kestrova {
namespace Robotics {
namespace Testing {

/// A three-link arm whose root "base" sorts after its child "arm_1": a revolute
/// joint (-1..1 rad), a prismatic joint (0..0.04 m) and a fixed tip. "base" has a
/// box visual, "arm_1" a mesh 0.1 m up with a material, "arm_2" a plain mesh.
/// Group "arm" of its partial-groups description misses "base"; group
/// "tip_only" holds one link.
inline ::Kestrova::Testing::TestRobotDescription customRobot()
{
	::Kestrova::Testing::TestRobotDescription robot("custom");
	robot.material("red", "1 0 0 0.5");
	robot.link("base").box("0.1 0.1 0.1");
	robot.link("arm_1").mesh("robres://Robots/custom/arm_1.ply", "1 2 3").at("0 0 0.1").coloured("red");
	robot.link("arm_2").mesh("meshes/arm_2.ply");
	robot.link("tip");
	robot.revolute("joint_1", "base", "arm_1").at("0 0 0.2");
	robot.prismatic("joint_2", "arm_1", "arm_2").at("0.3 0 0").along("1 0 0").limits(0.0, 0.04);
	robot.fixed("joint_tip", "arm_2", "tip").at("0 0 0.05");
	robot.chainGroup("arm", "arm_1", "tip");
	robot.linkGroup("tip_only", {"tip"});
	return robot;
}

inline const std::string customUrdf = customRobot().urdf();
inline const std::string noGroupsSrdf = ::Kestrova::Testing::TestRobotDescription("custom").srdf();
inline const std::string partialGroupsSrdf = customRobot().srdf();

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
