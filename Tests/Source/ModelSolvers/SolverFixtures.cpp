/*
 * Builds the robot trees the solver tests share, and pose and joint helpers. The embedded Panda
 * and UR5e trees are read from their URDF and SRDF files after path handlers are registered, while
 * the slider and branched robots are assembled with TestRobotDescription. Each accessor keeps its
 * tree in a function-local static, so it is parsed on first call and reused for the rest of the
 * program. randomJointsWithinLimits seeds its Mersenne Twister from the caller, so one seed always
 * gives one vector.
 */
#include "Tests/Source/ModelSolvers/SolverFixtures.h"

#include <random>
#include <stdexcept>

#include "Source/Common/IO.h"
#include "Tests/Source/RobotModel/ModelFixtures.h"
#include "Tests/TestSupport/TestRobotDescription.h"

namespace Kestrova {
namespace Robotics {
namespace Testing {
namespace {

using ::Kestrova::Testing::TestRobotDescription;

// Throws runtime_error naming the full path when the file cannot be read, so a missing description
// stops the test at once.
std::string readEmbedded(const EmbeddedRobot& robot, const std::string& file)
{
	// Path handlers are registered before readFile resolves the robot's directory.
	registerPathHandlersOnce();
	const std::string path = robot.directory + "/" + file;
	auto bytes = IO::readFile(path);
	if (!bytes)
		throw std::runtime_error("missing embedded description " + path);
	return bytes->toString();
}

RobotTree embeddedTree(const EmbeddedRobot& robot)
{
	return RobotTree(readEmbedded(robot, robot.urdf), readEmbedded(robot, robot.srdf));
}

TestRobotDescription slider()
{
	TestRobotDescription robot("slider");
	robot.links({"base", "carriage", "arm", "tip"});
	robot.prismatic("slide", "base", "carriage").at("0 0 0.1").along("1 0 0").limits(-0.1, 0.2);
	robot.revolute("turn", "carriage", "arm").limits(-3, 3);
	robot.fixed("arm_tip", "arm", "tip").at("0.5 0 0");
	robot.chainGroup("all", "base", "tip");
	return robot;
}

TestRobotDescription branched()
{
	TestRobotDescription robot("branched");
	robot.links({"base", "l1", "side", "l3", "tip"});
	robot.revolute("j1", "base", "l1").at("0 0 0.2").limits(-3, 3);
	robot.revolute("j2_side", "l1", "side").at("0 0.1 0").along("1 0 0");
	robot.revolute("j3", "l1", "l3").at("0 0 0.3").along("0 1 0").limits(-2, 2);
	robot.fixed("l3_tip", "l3", "tip").at("0.4 0 0");
	robot.linkGroup("split", {"l1", "l3", "tip"});
	robot.linkGroup("tip_only", {"tip"});
	return robot;
}

}  // namespace

const RobotTree& pandaArmTree()
{
	static const RobotTree tree = embeddedTree(pandaArm());
	return tree;
}

const RobotTree& pandaHandTree()
{
	static const RobotTree tree = embeddedTree(pandaArmHand());
	return tree;
}

const RobotTree& ur5eTree()
{
	static const RobotTree tree = embeddedTree(urArm("ur5e"));
	return tree;
}

const RobotTree& sliderTree()
{
	// slider() runs twice, building the same description once for the URDF and once for the SRDF.
	static const RobotTree tree(slider().urdf(), slider().srdf());
	return tree;
}

const RobotTree& branchedTree()
{
	static const RobotTree tree(branched().urdf(), branched().srdf());
	return tree;
}

double translationError(const Eigen::Isometry3d& a, const Eigen::Isometry3d& b)
{
	// The largest single coordinate difference, not the Euclidean distance: offsets (3, 4, 0) give
	// 4, not 5.
	return (a.translation() - b.translation()).cwiseAbs().maxCoeff();
}

double rotationError(const Eigen::Isometry3d& a, const Eigen::Isometry3d& b)
{
	// The angle of the relative rotation, between 0 and π whatever the axis.
	return Eigen::AngleAxisd(a.linear().transpose() * b.linear()).angle();
}

Eigen::VectorXd randomJointsWithinLimits(const std::vector<std::pair<double, double>>& limits, unsigned int seed)
{
	std::mt19937 generator(seed);
	Eigen::VectorXd q(static_cast<Eigen::Index>(limits.size()));
	for (size_t i = 0; i < limits.size(); ++i)
	{
		// Keeps 10 % of the range clear at each end: limits -3..3 give draws from -2.4..2.4.
		const double margin = 0.1 * (limits[i].second - limits[i].first);
		std::uniform_real_distribution<double> distribution(limits[i].first + margin, limits[i].second - margin);
		q(static_cast<Eigen::Index>(i)) = distribution(generator);
	}
	return q;
}

}  // namespace Testing
}  // namespace Robotics
}  // namespace Kestrova
