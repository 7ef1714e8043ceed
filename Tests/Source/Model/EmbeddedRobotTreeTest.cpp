/*
 * Loads the URDF and SRDF resources of the Panda arm, the Panda arm with hand and the UR5e into
 * RobotTrees and checks what each tree makes of them: segment and group order, active joints,
 * joint types and limits, chains, named states, end effectors, fixed poses and virtual joints.
 * readText registers IO's default path handlers once, before the first read, and loadTree joins a
 * directory and a base name into the .urdf and .srdf paths the tree is built from. expectState and
 * expectPandaArmStates compare a group's named states joint by joint.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Source/Common/IO.h"
#include "Source/Model/RobotTree.h"
#include "Tests/Source/Model/MapKeys.h"

using namespace Kestrova::Robotics;

namespace {

using Kestrova::Testing::keysOf;

// Resource directories ending in a slash; loadTree appends the base name and the extension.
const std::string pandaUrdf = "robres://Robots/franka/franka_description/urdf/";
const std::string urUrdf = "robres://Robots/universal_robot/ur_description/urdf/ur5e/";

std::string readText(const std::string& path)
{
	// A function-local static is initialised once, on the first call, so every read finds the
	// handlers registered and they are registered only once per process.
	static const bool registered = [] {
		IO::registerDefaultPathHandlers();
		return true;
	}();
	(void)registered;
	const auto bytes = IO::readFile(path);
	// A failed read is a non-fatal failure and yields an empty string, so the test carries on and
	// reports its own expectations too.
	EXPECT_TRUE(bytes) << "cannot read " << path;
	return bytes ? bytes->toString() : std::string();
}

RobotTree loadTree(const std::string& directory, const std::string& name)
{
	return RobotTree(readText(directory + name + ".urdf"), readText(directory + name + ".srdf"));
}

// Names of joints(true) in the map's order, which the tests compare as ordered lists.
std::vector<std::string> activeJointNames(const RobotSegmentMap& segments)
{
	std::vector<std::string> names;
	for (const auto& joint : segments.joints(true))
		names.push_back(joint->name());
	return names;
}

std::vector<std::string> pandaJoints(int count)
{
	std::vector<std::string> names;
	for (int i = 1; i <= count; ++i)
		names.push_back("panda_joint" + std::to_string(i));
	return names;
}

// value() is called unchecked, so the group must have states; the size check together with at()
// for each expected name makes the state name exactly these joints, each with a single value,
// within 1e-9.
void expectState(const RobotGroup& group, const std::string& state, const std::map<std::string, double>& values)
{
	const auto found = group.states().value().item(state);
	ASSERT_TRUE(found.has_value()) << group.name() << " lacks " << state;
	const auto jointPos = (*found)->jointPos();
	ASSERT_EQ(jointPos.size(), values.size());
	for (const auto& [joint, value] : values)
	{
		ASSERT_EQ(jointPos.at(joint).size(), 1u);
		EXPECT_NEAR(jointPos.at(joint)[0], value, 1e-9) << state << " " << joint;
	}
}

// Both Panda files give their arm groups the same two states, ready before extended.
void expectPandaArmStates(const RobotGroup& group)
{
	EXPECT_EQ(keysOf(group.states().value()), (std::vector<std::string>{"ready", "extended"}));
	expectState(group, "ready",
		{{"panda_joint1", 0}, {"panda_joint2", -M_PI / 4}, {"panda_joint3", 0}, {"panda_joint4", -3 * M_PI / 4},
			{"panda_joint5", 0}, {"panda_joint6", M_PI / 2}, {"panda_joint7", M_PI / 4}});
	expectState(group, "extended",
		{{"panda_joint1", 0}, {"panda_joint2", 0}, {"panda_joint3", 0}, {"panda_joint4", -0.1}, {"panda_joint5", 0},
			{"panda_joint6", M_PI / 2}, {"panda_joint7", M_PI / 4}});
}

}  // namespace

TEST(EmbeddedRobotTreeTest, PandaArm)
{
	const RobotTree tree = loadTree(pandaUrdf, "panda_arm");
	// Nine segments, panda_link0 to panda_link8, in tree order; the hand file adds four after
	// these.
	std::vector<std::string> links;
	for (int i = 0; i <= 8; ++i)
		links.push_back("panda_link" + std::to_string(i));
	EXPECT_EQ(keysOf(tree.segments()), links);
	EXPECT_EQ(activeJointNames(tree.segments()), pandaJoints(7));
	// panda_link8 hangs on a fixed joint, so the active joints stop at seven; limits compare
	// exactly as pairs.
	EXPECT_EQ(tree.segment("panda_link8").value()->joint()->type(), RobotJoint::Type::Fixed);
	EXPECT_EQ(tree.segment("panda_link4").value()->joint()->limits(), std::make_pair(-3.0718, -0.0698));
	EXPECT_EQ(tree.segment("panda_link6").value()->joint()->limits(), std::make_pair(-0.0175, 3.7525));

	EXPECT_EQ(keysOf(tree.groups()), std::vector<std::string>{"panda_arm"});
	const auto arm = tree.group("panda_arm").value();
	EXPECT_EQ(keysOf(arm->segments()), links);
	EXPECT_EQ((*arm->asChain())->boundsNames(), std::make_pair(std::string("panda_link0"), std::string("panda_link8")));
	EXPECT_FALSE(arm->endEffectors().has_value());
	expectPandaArmStates(*arm);

	// One virtual joint fixes panda_link0 to the world frame.
	const auto& virtualJoints = tree.getSrdf().getVirtualJoints();
	ASSERT_EQ(virtualJoints.size(), 1u);
	EXPECT_EQ(virtualJoints[0].type_, "fixed");
	EXPECT_EQ(virtualJoints[0].parent_frame_, "world");
	EXPECT_EQ(virtualJoints[0].child_link_, "panda_link0");
}

TEST(EmbeddedRobotTreeTest, PandaArmWithHand)
{
	const RobotTree tree = loadTree(pandaUrdf, "panda_arm_hand");
	std::vector<std::string> expectedActive = pandaJoints(7);
	expectedActive.push_back("panda_finger_joint1");
	expectedActive.push_back("panda_finger_joint2");
	EXPECT_EQ(activeJointNames(tree.segments()), expectedActive);
	std::vector<std::string> links;
	for (int i = 0; i <= 8; ++i)
		links.push_back("panda_link" + std::to_string(i));
	for (const char* link : {"panda_hand", "panda_leftfinger", "panda_rightfinger", "panda_hand_tcp"})
		links.push_back(link);
	EXPECT_EQ(keysOf(tree.segments()), links);

	// the hand sits turned about Z on the flange, the TCP along the hand's Z axis
	const auto poseOf = [&tree](const std::string& name) {
		return GetTreeElementSegment(tree.tree().getSegment(name)->second).pose(0.0);
	};
	double roll = 0, pitch = 0, yaw = 0;
	poseOf("panda_hand").M.GetRPY(roll, pitch, yaw);
	EXPECT_NEAR(yaw, -M_PI / 4, 1e-9);
	EXPECT_NEAR(poseOf("panda_hand_tcp").p.z(), 0.1034, 1e-12);

	for (const char* finger : {"panda_leftfinger", "panda_rightfinger"})
	{
		const auto joint = tree.segment(finger).value()->joint();
		EXPECT_EQ(joint->type(), RobotJoint::Type::Prismatic);
		// The tree holds these prismatic limits as (0, 40), while the hand's named states below
		// read 0.035.
		EXPECT_EQ(joint->limits(), std::make_pair(0.0, 40.0));
	}
	const auto mimic = tree.segment("panda_rightfinger").value()->joint();
	// panda_finger_joint2 mimics panda_finger_joint1 and is passive, yet activeJointNames listed
	// it above, so joints(true) keeps passive joints.
	EXPECT_EQ(mimic->mimics(), std::optional<std::string>("panda_finger_joint1"));
	EXPECT_TRUE(mimic->isPassive());
	EXPECT_EQ(tree.segment("panda_hand_tcp").value()->joint()->type(), RobotJoint::Type::Fixed);

	// Groups list in this order, which is not name order.
	EXPECT_EQ(keysOf(tree.groups()), (std::vector<std::string>{"panda_manipulator", "panda_arm", "hand"}));
	const auto manipulator = tree.group("panda_manipulator").value();
	EXPECT_EQ(
		(*manipulator->asChain())->boundsNames(), std::make_pair(std::string("panda_link0"), std::string("panda_hand_tcp")));
	expectPandaArmStates(*manipulator);
	expectPandaArmStates(*tree.group("panda_arm").value());

	const auto hand = tree.group("hand").value();
	EXPECT_EQ(keysOf(hand->segments()), (std::vector<std::string>{"panda_hand", "panda_leftfinger", "panda_rightfinger"}));
	EXPECT_EQ(activeJointNames(hand->segments()), (std::vector<std::string>{"panda_finger_joint1", "panda_finger_joint2"}));
	EXPECT_EQ(keysOf(hand->states().value()), (std::vector<std::string>{"open", "close"}));
	expectState(*hand, "open", {{"panda_finger_joint1", 0.035}, {"panda_finger_joint2", 0.035}});
	expectState(*hand, "close", {{"panda_finger_joint1", 0}, {"panda_finger_joint2", 0}});
	const auto endEffectors = hand->endEffectors().value();
	// hand_tcp ends at the TCP frame, hand at the arm's flange panda_link8.
	EXPECT_EQ(keysOf(endEffectors), (std::vector<std::string>{"hand_tcp", "hand"}));
	EXPECT_EQ(endEffectors.item("hand_tcp").value()->flange(), "panda_hand_tcp");
	EXPECT_EQ(endEffectors.item("hand").value()->flange(), "panda_link8");
}

TEST(EmbeddedRobotTreeTest, UR5e)
{
	const RobotTree tree = loadTree(urUrdf, "ur5e");
	// root(false) gives the world link, which heads the segment listing.
	EXPECT_EQ(tree.root(false)->name(), "world");
	// siblings follow the URDF parser's child order, which is by joint name
	EXPECT_EQ(keysOf(tree.segments()),
		(std::vector<std::string>{"world", "base_link", "base", "base_link_inertia", "shoulder_link", "upper_arm_link",
			"forearm_link", "wrist_1_link", "wrist_2_link", "wrist_3_link", "flange", "tool0", "ft_frame"}));
	EXPECT_EQ(activeJointNames(tree.segments()),
		(std::vector<std::string>{
			"shoulder_pan_joint", "shoulder_lift_joint", "elbow_joint", "wrist_1_joint", "wrist_2_joint", "wrist_3_joint"}));
	// Each of the six active joints must be revolute.
	for (const auto& joint : tree.segments().joints(true))
		EXPECT_EQ(joint->type(), RobotJoint::Type::Revolute) << joint->name();

	EXPECT_EQ(keysOf(tree.groups()), std::vector<std::string>{"ur_manipulator"});
	const auto manipulator = tree.group("ur_manipulator").value();
	const auto chain = manipulator->asChain().value();
	EXPECT_EQ(chain->boundsNames(), std::make_pair(std::string("base_link"), std::string("tool0")));
	// The chain from base_link to tool0 holds all six active joints.
	EXPECT_EQ(chain->joints(true).size(), 6u);
	// States list as home, up, test_configuration, which is not name order.
	EXPECT_EQ(keysOf(manipulator->states().value()), (std::vector<std::string>{"home", "up", "test_configuration"}));
	expectState(*manipulator, "home",
		{{"shoulder_pan_joint", 0}, {"shoulder_lift_joint", -1.5707}, {"elbow_joint", 0}, {"wrist_1_joint", 0},
			{"wrist_2_joint", 0}, {"wrist_3_joint", 0}});
	expectState(*manipulator, "up",
		{{"shoulder_pan_joint", 0}, {"shoulder_lift_joint", -1.5707}, {"elbow_joint", 0}, {"wrist_1_joint", -1.5707},
			{"wrist_2_joint", 0}, {"wrist_3_joint", 0}});
	expectState(*manipulator, "test_configuration",
		{{"shoulder_pan_joint", 1.54}, {"shoulder_lift_joint", -1.62}, {"elbow_joint", 1.4}, {"wrist_1_joint", -1.2},
			{"wrist_2_joint", -1.6}, {"wrist_3_joint", -0.11}});
}
