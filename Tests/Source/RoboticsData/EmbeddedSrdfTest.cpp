/*
 * Parses each embedded SRDF against its matching URDF and checks the planning groups, named
 * states, end effectors, virtual and passive joints. parse pairs the two files into a Parsed
 * result. groupNames and stateNames flatten the model into ordered name lists so whole lists can
 * be compared at once. expectState looks up one named state and checks every joint value in it.
 * The Panda ready pose is shared by three groups across two files.
 */
#include <gtest/gtest.h>

#include <map>

#include <urdf_parser/urdf_parser.h>

#include "Support/srdf/Model.h"
#include "Tests/Source/RoboticsData/EmbeddedResources.h"

using namespace Kestrova::Robotics::Testing;

namespace {

// ok is true only when the URDF parsed and the SRDF initialised against it; the srdf member is
// meaningful only then.
struct Parsed
{
	urdf::ModelInterfaceSharedPtr urdf;
	srdf::Model srdf;
	bool ok = false;
};

// The && short-circuits, so the SRDF is not read or parsed when the URDF fails.
Parsed parse(const std::string& urdfName, const std::string& srdfName)
{
	Parsed parsed;
	parsed.urdf = urdf::parseURDF(readResource(urdfName));
	parsed.ok = parsed.urdf && parsed.srdf.initString(*parsed.urdf, readResource(srdfName));
	return parsed;
}

// Keeps the model's group order, so tests also check the order in which groups appear.
std::vector<std::string> groupNames(const srdf::Model& model)
{
	std::vector<std::string> names;
	for (const auto& group : model.getGroups())
		names.push_back(group.name_);
	return names;
}

// Filters all group states down to one group, keeping their order.
std::vector<std::string> stateNames(const srdf::Model& model, const std::string& group)
{
	std::vector<std::string> names;
	for (const auto& state : model.getGroupStates())
		if (state.group_ == group)
			names.push_back(state.name_);
	return names;
}

// The ready pose in radians: joint2 is -π/4, joint4 is -3π/4, joint6 is π/2 and joint7 is π/4.
const std::map<std::string, double>& pandaReady()
{
	static const std::map<std::string, double> values = {{"panda_joint1", 0.0}, {"panda_joint2", -0.785398163397},
		{"panda_joint3", 0.0}, {"panda_joint4", -2.356194490192}, {"panda_joint5", 0.0}, {"panda_joint6", 1.570796326795},
		{"panda_joint7", 0.785398163397}};
	return values;
}

// Uses the first state matching both group and name. The joint count must equal the map's size, so
// extra joints also fail. Each joint must hold exactly one value within 1e-9. An ASSERT here ends
// only this helper, not the calling test. ADD_FAILURE is reached only when no state matched.
void expectState(
	const srdf::Model& model, const std::string& group, const std::string& state, const std::map<std::string, double>& values)
{
	for (const auto& candidate : model.getGroupStates())
	{
		if (candidate.group_ != group || candidate.name_ != state)
			continue;
		ASSERT_EQ(candidate.joint_values_.size(), values.size()) << group << "/" << state;
		for (const auto& [joint, value] : values)
		{
			auto found = candidate.joint_values_.find(joint);
			ASSERT_NE(found, candidate.joint_values_.end()) << group << "/" << state << " " << joint;
			ASSERT_EQ(found->second.size(), 1u);
			EXPECT_NEAR(found->second.front(), value, 1e-9) << group << "/" << state << " " << joint;
		}
		return;
	}
	ADD_FAILURE() << "no state " << state << " of group " << group;
}

}  // namespace

TEST(EmbeddedSrdf, PandaArmHasItsGroupAndStates)
{
	auto parsed = parse(pandaDirectory + "urdf/panda_arm.urdf", pandaDirectory + "urdf/panda_arm.srdf");
	ASSERT_TRUE(parsed.ok);
	EXPECT_EQ(groupNames(parsed.srdf), std::vector<std::string>({"panda_arm"}));
	// Asserted before indexing chains_[0] so a missing chain stops the test instead of reading out
	// of range.
	ASSERT_EQ(parsed.srdf.getGroups()[0].chains_.size(), 1u);
	EXPECT_EQ(parsed.srdf.getGroups()[0].chains_[0], std::make_pair(std::string("panda_link0"), std::string("panda_link8")));
	EXPECT_EQ(stateNames(parsed.srdf, "panda_arm"), std::vector<std::string>({"ready", "extended"}));
	expectState(parsed.srdf, "panda_arm", "ready", pandaReady());
	expectState(parsed.srdf, "panda_arm", "extended",
		{{"panda_joint1", 0.0}, {"panda_joint2", 0.0}, {"panda_joint3", 0.0}, {"panda_joint4", -0.1}, {"panda_joint5", 0.0},
			{"panda_joint6", 1.570796326795}, {"panda_joint7", 0.785398163397}});
	ASSERT_EQ(parsed.srdf.getVirtualJoints().size(), 1u);
	EXPECT_EQ(parsed.srdf.getVirtualJoints()[0].parent_frame_, "world");
	EXPECT_EQ(parsed.srdf.getVirtualJoints()[0].type_, "fixed");
}

TEST(EmbeddedSrdf, PandaArmHandHasManipulatorArmAndHandGroups)
{
	auto parsed = parse(pandaDirectory + "urdf/panda_arm_hand.urdf", pandaDirectory + "urdf/panda_arm_hand.srdf");
	ASSERT_TRUE(parsed.ok);
	EXPECT_EQ(groupNames(parsed.srdf), std::vector<std::string>({"panda_manipulator", "panda_arm", "hand"}));
	EXPECT_EQ(
		parsed.srdf.getGroups()[0].chains_.at(0), std::make_pair(std::string("panda_link0"), std::string("panda_hand_tcp")));
	// Indexes the third group, relying on the order just checked.
	const auto& hand = parsed.srdf.getGroups()[2];
	EXPECT_EQ(hand.links_, std::vector<std::string>({"panda_hand", "panda_leftfinger", "panda_rightfinger"}));
	EXPECT_EQ(hand.joints_, std::vector<std::string>({"panda_finger_joint1"}));
	// Both arm groups carry the same ready pose.
	for (const char* group : {"panda_manipulator", "panda_arm"})
	{
		EXPECT_EQ(stateNames(parsed.srdf, group), std::vector<std::string>({"ready", "extended"})) << group;
		expectState(parsed.srdf, group, "ready", pandaReady());
	}
	EXPECT_EQ(stateNames(parsed.srdf, "hand"), std::vector<std::string>({"open", "close"}));
	expectState(parsed.srdf, "hand", "open", {{"panda_finger_joint1", 0.035}, {"panda_finger_joint2", 0.035}});
	expectState(parsed.srdf, "hand", "close", {{"panda_finger_joint1", 0.0}, {"panda_finger_joint2", 0.0}});

	// End effectors are checked by position, so their order in the file matters.
	const auto& effectors = parsed.srdf.getEndEffectors();
	ASSERT_EQ(effectors.size(), 2u);
	EXPECT_EQ(effectors[0].name_, "hand_tcp");
	EXPECT_EQ(effectors[0].parent_link_, "panda_hand_tcp");
	EXPECT_EQ(effectors[0].parent_group_, "panda_manipulator");
	EXPECT_EQ(effectors[0].component_group_, "hand");
	EXPECT_EQ(effectors[1].name_, "hand");
	EXPECT_EQ(effectors[1].parent_link_, "panda_link8");
	EXPECT_EQ(effectors[1].parent_group_, "panda_arm");
	// The second finger joint is passive, consistent with its mimicking the first in the URDF.
	ASSERT_EQ(parsed.srdf.getPassiveJoints().size(), 1u);
	EXPECT_EQ(parsed.srdf.getPassiveJoints()[0].name_, "panda_finger_joint2");
}

TEST(EmbeddedSrdf, UrArmsShareOneManipulatorGroupWithThreeStates)
{
	// All four UR SRDFs must be byte-identical to the ur5 one; each copy is still parsed against
	// its own arm's URDF.
	const std::string firstText = readResource(urDirectory + "urdf/ur5/ur5.srdf");
	for (const auto& arm : urArms)
	{
		SCOPED_TRACE(arm);
		const std::string srdfName = urDirectory + "urdf/" + arm + "/" + arm + ".srdf";
		EXPECT_EQ(readResource(srdfName), firstText);
		auto parsed = parse(urDirectory + "urdf/" + arm + "/" + arm + ".urdf", srdfName);
		ASSERT_TRUE(parsed.ok);
		EXPECT_EQ(parsed.srdf.getName(), "ur");
		EXPECT_EQ(groupNames(parsed.srdf), std::vector<std::string>({"ur_manipulator"}));
		EXPECT_EQ(parsed.srdf.getGroups()[0].chains_.at(0), std::make_pair(std::string("base_link"), std::string("tool0")));
		EXPECT_EQ(stateNames(parsed.srdf, "ur_manipulator"), std::vector<std::string>({"home", "up", "test_configuration"}));
		const std::map<std::string, double> zero = {{"shoulder_pan_joint", 0}, {"shoulder_lift_joint", 0}, {"elbow_joint", 0},
			{"wrist_1_joint", 0}, {"wrist_2_joint", 0}, {"wrist_3_joint", 0}};
		// home is the zero pose with shoulder_lift at -1.5707; up additionally sets wrist_1 to
		// -1.5707.
		auto home = zero;
		home["shoulder_lift_joint"] = -1.5707;
		auto up = home;
		up["wrist_1_joint"] = -1.5707;
		expectState(parsed.srdf, "ur_manipulator", "home", home);
		expectState(parsed.srdf, "ur_manipulator", "up", up);
		expectState(parsed.srdf, "ur_manipulator", "test_configuration",
			{{"shoulder_pan_joint", 1.54}, {"shoulder_lift_joint", -1.62}, {"elbow_joint", 1.4}, {"wrist_1_joint", -1.2},
				{"wrist_2_joint", -1.6}, {"wrist_3_joint", -0.11}});
		// Only non-emptiness is required, since the collision pairs are not listed.
		EXPECT_FALSE(parsed.srdf.getDisabledCollisionPairs().empty());
	}
}
