/*
 * Loads each embedded robot description, the Panda with and without its hand and four UR arms,
 * through the test fixtures and checks what RobotModel derives from it: joint counts, frame names,
 * groups and saved states, GUI properties, tool offset and the kinematics. Forward kinematics
 * gives positions in millimetres, while the Jacobian and joint velocities work in metres per
 * second, so the velocity test divides its linear parts by 1000. Inverse kinematics runs on an
 * attempt budget, so the test does the same work on any machine.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "Source/Model/RobotChain.h"
#include "Source/Model/RobotGroup.h"
#include "Source/Model/RobotTree.h"
#include "Tests/Source/RobotModel/ModelFixtures.h"

namespace Kestrova {
namespace Robotics {
namespace {

using Testing::EmbeddedRobot;

// Collects the six GUI parameters in a fixed order so that a whole set compares against one
// vector.
std::vector<int> guiValues(const RobotGUIProperties& properties)
{
	return {properties.axis.value(), properties.transOffset.value(), properties.transAxialOffset.value(),
		properties.rotOffset.value(), properties.radius.value(), properties.radiusDelta.value()};
}

// std::map iterates in key order, so the state names come out sorted, which is how the expected
// lists are written.
std::vector<std::string> keys(const std::map<std::string, SavedGroupState>& states)
{
	std::vector<std::string> names;
	for (const auto& entry : states)
		names.push_back(entry.first);
	return names;
}

TEST(EmbeddedRobotModelTest, EveryEmbeddedRobotLoadsWithItsGroupsStatesFramesAndGuiProperties)
{
	struct Case
	{
		EmbeddedRobot robot;
		unsigned int joints;
		std::string mainGroup;
		std::vector<std::string> states;
		std::vector<int> gui;
	};
	// The Panda and UR sets differ only in rotOffset.
	const std::vector<int> pandaGui = {2, 20, 30, -180, 35, 15};
	const std::vector<int> urGui = {2, 20, 30, -150, 35, 15};
	const std::vector<std::string> urStates = {"home", "test_configuration", "up"};
	std::vector<Case> cases = {
		{Testing::pandaArm(), 7, "panda_arm", {"extended", "ready"}, pandaGui},
		{Testing::pandaArmHand(), 9, "main", {"close", "extended", "open", "ready"}, pandaGui},
	};
	// The four UR variants share the joint count, main group, states and GUI values; only their
	// descriptions and frames differ.
	for (const char* arm : {"ur5", "ur5e", "ur10", "ur10e"})
		cases.push_back({Testing::urArm(arm), 6, "main", urStates, urGui});

	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.robot.label);
		const RobotModel model = Testing::loadEmbedded(c.robot);
		EXPECT_EQ(model.numberOfJoints(), c.joints);
		EXPECT_EQ(model.baseName(), c.robot.frames.base);
		EXPECT_EQ(model.flangeName(), std::optional<std::string>(c.robot.frames.flange));
		EXPECT_EQ(model.endEffectorName(), c.robot.frames.effector);
		// The chain runs from the base frame to the end effector, not to the flange.
		EXPECT_EQ(model.chain()->boundsNames(), std::make_pair(c.robot.frames.base, c.robot.frames.effector));
		EXPECT_EQ(model.mainGroup()->name(), c.mainGroup);
		EXPECT_EQ(model.group()->name(), c.robot.group);
		EXPECT_EQ(keys(model.groupStates()), c.states);
		EXPECT_EQ(guiValues(*model.guiProperties()), c.gui);
		EXPECT_TRUE(model.base_T_chainBase().isApprox(Eigen::Isometry3d::Identity()));
		// Every link of the description becomes one segment of the tree.
		EXPECT_EQ(model.description()->links.size(), model.tree()->numSegments());
	}
}

TEST(EmbeddedRobotModelTest, PandaHandStatesAndToolOffset)
{
	const RobotModel model = Testing::loadEmbedded(Testing::pandaArmHand());
	const auto states = model.groupStates();
	// States of one model can belong to different groups; the hand's open state drives the finger
	// joints.
	EXPECT_EQ(states.at("ready").group, "panda_manipulator");
	EXPECT_EQ(states.at("extended").group, "panda_manipulator");
	EXPECT_EQ(states.at("open").group, "hand");
	// Each joint maps to a vector of values, here holding one value.
	EXPECT_EQ(states.at("open").jointValues.at("panda_finger_joint1"), std::vector<double>{0.035});
	EXPECT_EQ(model.planningGroupNames(), (std::vector<std::string>{"panda_manipulator", "panda_arm", "hand"}));

	// The hand's tool frame sits 103.4 mm along the flange's z axis and is turned -45° about it;
	// the arm alone has no tool, so its offset is the identity.
	const Eigen::Isometry3d expected = Eigen::Translation3d(0, 0, 103.4) * Eigen::AngleAxisd(-M_PI / 4, Eigen::Vector3d::UnitZ());
	EXPECT_TRUE(model.flange_T_effector().isApprox(expected, 1e-9)) << model.flange_T_effector().matrix();
	EXPECT_TRUE(Testing::loadEmbedded(Testing::pandaArm()).flange_T_effector().isApprox(Eigen::Isometry3d::Identity()));
}

TEST(EmbeddedRobotModelTest, PandaWithHandAndPandaArmAgreeOnTheFlangeAtReady)
{
	const RobotModel arm = Testing::loadEmbedded(Testing::pandaArm());
	const RobotModel withHand = Testing::loadEmbedded(Testing::pandaArmHand());
	const auto armState = arm.forwardKinematics(Testing::groupStateVector(arm, "ready"));
	const auto handState = withHand.forwardKinematics(Testing::groupStateVector(withHand, "ready"));
	ASSERT_TRUE(armState && handState);
	ASSERT_TRUE(armState->base_T_flange && handState->base_T_flange && handState->base_T_effector);
	// The hand's joints come after the arm's, so the same ready state puts the flange at the same
	// pose in both models.
	EXPECT_TRUE(armState->base_T_flange->isApprox(*handState->base_T_flange, 1e-12));
	// The effector pose is the flange pose followed by flange_T_effector.
	EXPECT_TRUE(handState->base_T_effector->isApprox(*handState->base_T_flange * withHand.flange_T_effector(), 1e-9));
	EXPECT_EQ(handState->linkPoses.size(), withHand.chain()->segments().size());
	EXPECT_EQ(handState->linkPoses.back().first, "panda_hand_tcp");
	// At ready the Panda's flange hangs about 307 mm ahead of and 590 mm above its base, pointing down.
	EXPECT_NEAR(armState->base_T_flange->translation().x(), 306.9, 0.5);
	EXPECT_NEAR(armState->base_T_flange->translation().z(), 590.5, 0.5);
}

TEST(EmbeddedRobotModelTest, InverseKinematicsRoundTripsThroughTheModel)
{
	for (const EmbeddedRobot& robot : {Testing::pandaArm(), Testing::pandaArmHand(), Testing::urArm("ur5e")})
	{
		SCOPED_TRACE(robot.label);
		RobotModel model = Testing::loadEmbedded(robot);
		// Attempts instead of the time budget: the same effort however busy the machine is.
		model.setInverseKinematicsAttemptBudget(500);
		// The UR arms have no "ready" state, so they start from "test_configuration".
		const std::string state = robot.label == "ur5e" ? "test_configuration" : "ready";
		Eigen::VectorXd target = Testing::groupStateVector(model, state);
		// Turning the first joint by 0.2 rad gives a reachable goal that is not itself a saved
		// state.
		target(0) += 0.2;
		const auto goal = model.forwardKinematics(target)->base_T_effector;
		ASSERT_TRUE(goal.has_value());

		// An empty seed vector is accepted; a failed solve carries an error whose message is
		// printed.
		const auto solution = model.inverseKinematics(*goal, Eigen::VectorXd());
		ASSERT_TRUE(solution.hasValue()) << solution.error().message();
		ASSERT_EQ(solution.value().size(), static_cast<Eigen::Index>(model.numberOfJoints()));
		const auto reached = model.forwardKinematics(solution.value())->base_T_effector;
		// The solver stops within 1e-5 m of the goal.
		EXPECT_LT((reached->translation() - goal->translation()).norm(), 0.05);
		// The orientation error is the angle of the relative rotation between the reached and goal
		// poses.
		EXPECT_LT(Eigen::AngleAxisd(reached->linear().transpose() * goal->linear()).angle(), 1e-4);

		// Joints beside the main chain keep their seed (the Panda's fingers at mid-range).
		const Eigen::VectorXd middle = model.validJointState(RobotModel::Middle).position.measured;
		for (Eigen::Index i = model.chain()->joints(true).size(); i < solution.value().size(); ++i)
			EXPECT_DOUBLE_EQ(solution.value()(i), middle(i));
	}
}

TEST(EmbeddedRobotModelTest, VelocityKinematicsAgreeWithTheJacobian)
{
	for (const EmbeddedRobot& robot : {Testing::pandaArmHand(), Testing::urArm("ur5e")})
	{
		SCOPED_TRACE(robot.label);
		const RobotModel model = Testing::loadEmbedded(robot);
		const Eigen::VectorXd q = Testing::groupStateVector(model, robot.label == "ur5e" ? "test_configuration" : "ready");
		// One Jacobian column per model joint, so the hand's finger joints have columns too.
		const auto jacobian = model.computeJacobian(q);
		ASSERT_TRUE(jacobian.hasValue());
		ASSERT_EQ(jacobian.value().cols(), static_cast<Eigen::Index>(model.numberOfJoints()));

		struct Case
		{
			std::string label;
			Eigen::Vector3d linear;
			Eigen::Vector3d angular;
		};
		for (const Case& c :
			{Case{"1000 mm/s along X", {1000, 0, 0}, {0, 0, 0}}, Case{"-0.1 rad/s about X", {0, 0, 0}, {-0.1, 0, 0}}})
		{
			SCOPED_TRACE(c.label);
			const auto velocities = model.inverseKinematicsVel(c.linear, c.angular, q);
			ASSERT_TRUE(velocities.hasValue());
			Twist6d expected;
			// The 1000 mm/s case becomes 1 m/s in the expected twist; the angular part is already
			// in rad/s.
			expected << c.linear / 1000.0, c.angular;
			EXPECT_TRUE((jacobian.value() * velocities.value()).isApprox(expected, 1e-3))
				<< (jacobian.value() * velocities.value()).transpose();
		}

		// The matrix form takes the rotation vector: a small negative turn about X stays one.
		Eigen::Matrix4d velocity = Eigen::Matrix4d::Identity();
		// A rotation of -0.1 rad about X and a translation of 50 along Y, matching the vector call
		// below.
		velocity.topLeftCorner<3, 3>() = Eigen::AngleAxisd(-0.1, Eigen::Vector3d::UnitX()).toRotationMatrix();
		velocity.block<3, 1>(0, 3) = Eigen::Vector3d(0, 50, 0);
		const auto fromMatrix = model.inverseKinematicsVel(velocity, q);
		const auto fromVectors = model.inverseKinematicsVel(Eigen::Vector3d(0, 50, 0), Eigen::Vector3d(-0.1, 0, 0), q);
		ASSERT_TRUE(fromMatrix.hasValue() && fromVectors.hasValue());
		EXPECT_TRUE(fromMatrix.value().isApprox(fromVectors.value(), 1e-9));
	}
}

TEST(EmbeddedRobotModelTest, UrDescriptionWithoutFramesStartsAtTheUrdfRoot)
{
	Testing::EmbeddedRobot robot = Testing::urArm("ur5e");
	// With frames and group cleared, the model falls back to the URDF root "world" as base and to
	// the description's own group "ur_manipulator".
	robot.frames = {};
	robot.group = "";
	const RobotModel model = Testing::loadEmbedded(robot);
	EXPECT_EQ(model.baseName(), "world");
	EXPECT_EQ(model.chain()->segments().front()->name(), "world");
	EXPECT_EQ(model.group()->name(), "ur_manipulator");
}

}  // namespace
}  // namespace Robotics
}  // namespace Kestrova
