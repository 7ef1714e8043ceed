/*
 * Checks how srdf::Model reads SRDF text against a small fixed URDF: that it keeps elements in
 * document order, that it drops invalid groups, states, end effectors and other elements with a
 * warning, that it fails on malformed text, and that copies are independent. The SrdfModel fixture
 * parses the URDF and points console_bridge at a WarningCapture in SetUp, and restores the
 * previous handler in TearDown. parse wraps an SRDF body in a robot element and expects initString
 * to succeed. Tests that loop over cases clear the captured texts before each parse, so every
 * check sees only the warnings of its own case.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <console_bridge/console.h>
#include <urdf_parser/urdf_parser.h>

#include "Support/srdf/Model.h"

namespace {

using Chain = std::pair<std::string, std::string>;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// base -j1-> link1 -j2-> link2 -tool_joint(fixed)-> tool -finger_joint1/2-> finger_l / finger_r
const char* const urdfText = R"(<?xml version="1.0"?>
<robot name="testbot">
  <link name="base"/>
  <link name="link1"/>
  <link name="link2"/>
  <link name="tool"/>
  <link name="finger_l"/>
  <link name="finger_r"/>
  <joint name="j1" type="revolute"><parent link="base"/><child link="link1"/>
    <axis xyz="0 0 1"/><limit lower="-1" upper="1" effort="1" velocity="1"/></joint>
  <joint name="j2" type="revolute"><parent link="link1"/><child link="link2"/>
    <axis xyz="0 1 0"/><limit lower="-1" upper="1" effort="1" velocity="1"/></joint>
  <joint name="tool_joint" type="fixed"><parent link="link2"/><child link="tool"/></joint>
  <joint name="finger_joint1" type="prismatic"><parent link="tool"/><child link="finger_l"/>
    <axis xyz="0 1 0"/><limit lower="0" upper="0.04" effort="1" velocity="1"/></joint>
  <joint name="finger_joint2" type="prismatic"><parent link="tool"/><child link="finger_r"/>
    <axis xyz="0 -1 0"/><limit lower="0" upper="0.04" effort="1" velocity="1"/><mimic joint="finger_joint1"/></joint>
</robot>)";

// The robot name matches the URDF's, which is the name getName is expected to return.
std::string robot(const std::string& body)
{
	return "<?xml version=\"1.0\"?>\n<robot name=\"testbot\">\n" + body + "</robot>";
}

// Group names are collected in the order getGroups returns them, so comparisons with ElementsAre
// also check that order.
std::vector<std::string> groupNames(const srdf::Model& model)
{
	std::vector<std::string> names;
	for (const auto& group : model.getGroups())
		names.push_back(group.name_);
	return names;
}

class WarningCapture : public console_bridge::OutputHandler
{
public:
	// Only messages at warning level or above are kept; the file and line arguments are ignored.
	void log(const std::string& text, console_bridge::LogLevel level, const char*, int) override
	{
		if (level >= console_bridge::CONSOLE_BRIDGE_LOG_WARN)
			texts.push_back(text);
	}

	std::string joined() const
	{
		std::string all;
		for (const auto& text : texts)
			all += text + "\n";
		return all;
	}

	// Tests clear this public list directly and inspect it after each parse.
	std::vector<std::string> texts;
};

class SrdfModel : public ::testing::Test
{
protected:
	void SetUp() override
	{
		urdf_ = urdf::parseURDF(urdfText);
		ASSERT_TRUE(urdf_);
		// The handler is the fixture's own member, so it has to be restored in TearDown before
		// warnings_ is destroyed.
		console_bridge::useOutputHandler(&warnings_);
	}

	void TearDown() override { console_bridge::restorePreviousOutputHandler(); }

	// EXPECT rather than ASSERT lets a failed parse still return a model for the later checks, and
	// the failing body is printed with the failure.
	srdf::Model parse(const std::string& body)
	{
		srdf::Model model;
		EXPECT_TRUE(model.initString(*urdf_, robot(body))) << body;
		return model;
	}

	urdf::ModelInterfaceSharedPtr urdf_;
	WarningCapture warnings_;
};

TEST_F(SrdfModel, ReadsEveryElementInDocumentOrder)
{
	// Groups, members, states and end effectors appear out of alphabetical order so that the
	// expectations show order is kept rather than sorted. The joint values test leading and
	// trailing spaces, a plus sign, an exponent and a tab entity used as a separator. The unknown
	// element at the end must be skipped without a warning.
	const srdf::Model model = parse(R"(
  <virtual_joint name="world_joint" type="floating" parent_frame="world" child_link="base"/>
  <group name="zeta_hand">
    <link name="tool"/>
    <joint name="finger_joint1"/>
    <link name="finger_r"/>
    <link name="finger_l"/>
  </group>
  <group name="arm">
    <chain base_link="base" tip_link="link2"/>
    <chain base_link="link1" tip_link="tool"/>
  </group>
  <group name="all">
    <group name="zeta_hand"/>
    <group name="arm"/>
    <joint name="j2"/>
    <joint name="j1"/>
  </group>
  <group_state name="open" group="zeta_hand">
    <joint name="finger_joint1" value="0.035"/>
    <joint name="finger_joint2" value="0.035"/>
  </group_state>
  <group_state name="ready" group="arm">
    <joint name="j1" value=" +0.5 "/>
    <joint name="j2" value="-1e-1"/>
  </group_state>
  <group_state name="lifted" group="all">
    <joint name="world_joint" value="0 0 1.5&#9;0 0 0 1"/>
  </group_state>
  <end_effector name="gripper" parent_link="link2" group="zeta_hand" parent_group="arm"/>
  <end_effector name="loose" parent_link="tool" group="zeta_hand"/>
  <passive_joint name="finger_joint2"/>
  <disable_collisions link1="finger_l" link2="finger_r" reason="Adjacent"/>
  <some_future_element name="ignored"/>
)");

	EXPECT_EQ(model.getName(), "testbot");
	ASSERT_THAT(groupNames(model), ElementsAre("zeta_hand", "arm", "all"));
	const auto& hand = model.getGroups()[0];
	EXPECT_THAT(hand.links_, ElementsAre("tool", "finger_r", "finger_l"));
	EXPECT_THAT(hand.joints_, ElementsAre("finger_joint1"));
	EXPECT_THAT(model.getGroups()[1].chains_, ElementsAre(Chain("base", "link2"), Chain("link1", "tool")));
	EXPECT_THAT(model.getGroups()[2].subgroups_, ElementsAre("zeta_hand", "arm"));
	EXPECT_THAT(model.getGroups()[2].joints_, ElementsAre("j2", "j1"));

	const auto& states = model.getGroupStates();
	ASSERT_EQ(states.size(), 3u);
	EXPECT_EQ(states[0].name_, "open");
	EXPECT_EQ(states[0].group_, "zeta_hand");
	EXPECT_EQ(states[0].joint_values_,
		(std::map<std::string, std::vector<double>>{{"finger_joint1", {0.035}}, {"finger_joint2", {0.035}}}));
	EXPECT_EQ(states[1].joint_values_, (std::map<std::string, std::vector<double>>{{"j1", {0.5}}, {"j2", {-0.1}}}));
	// The floating virtual joint's value reads as a list of seven numbers.
	EXPECT_EQ(states[2].joint_values_, (std::map<std::string, std::vector<double>>{{"world_joint", {0, 0, 1.5, 0, 0, 0, 1}}}));

	const auto& endEffectors = model.getEndEffectors();
	ASSERT_EQ(endEffectors.size(), 2u);
	EXPECT_EQ(endEffectors[0].name_, "gripper");
	EXPECT_EQ(endEffectors[0].parent_link_, "link2");
	EXPECT_EQ(endEffectors[0].parent_group_, "arm");
	EXPECT_EQ(endEffectors[0].component_group_, "zeta_hand");
	EXPECT_EQ(endEffectors[1].name_, "loose");
	// A missing parent_group attribute reads as an empty string.
	EXPECT_EQ(endEffectors[1].parent_group_, "");

	ASSERT_EQ(model.getPassiveJoints().size(), 1u);
	EXPECT_EQ(model.getPassiveJoints()[0].name_, "finger_joint2");
	ASSERT_EQ(model.getVirtualJoints().size(), 1u);
	const auto& virtualJoint = model.getVirtualJoints()[0];
	// Joining the four fields checks all of them in one expectation.
	EXPECT_EQ(virtualJoint.name_ + virtualJoint.type_ + virtualJoint.parent_frame_ + virtualJoint.child_link_,
		"world_jointfloatingworldbase");
	ASSERT_EQ(model.getDisabledCollisionPairs().size(), 1u);
	EXPECT_EQ(model.getDisabledCollisionPairs()[0].link1_, "finger_l");
	EXPECT_EQ(model.getDisabledCollisionPairs()[0].reason_, "Adjacent");
	EXPECT_TRUE(warnings_.texts.empty()) << warnings_.joined();
}

// The robot tree refuses a group as a whole when one of its parts is missing;
// that only works when the parser hands the unknown names on.
TEST_F(SrdfModel, KeepsGroupMembersThatTheUrdfLacks)
{
	// The URDF has no joint called world_joint, and no virtual joint is declared here, yet the
	// name must be kept.
	const srdf::Model model = parse(R"(
  <group name="broken">
    <link name="no_such_link"/>
    <joint name="world_joint"/>
    <chain base_link="base" tip_link="nowhere"/>
  </group>)");
	ASSERT_EQ(model.getGroups().size(), 1u);
	const auto& group = model.getGroups()[0];
	EXPECT_THAT(group.links_, ElementsAre("no_such_link"));
	EXPECT_THAT(group.joints_, ElementsAre("world_joint"));
	EXPECT_THAT(group.chains_, ElementsAre(Chain("base", "nowhere")));
	EXPECT_TRUE(warnings_.texts.empty()) << warnings_.joined();
}

TEST_F(SrdfModel, DropsGroupsWhoseSubgroupsDoNotResolve)
{
	struct Case
	{
		std::string label;
		std::string body;
		std::vector<std::string> kept;
		std::string warning;
	};
	// Each case lists the groups that must survive, in order, and a substring of the expected
	// warning; an empty warning means no warning may appear at all. Dropping spreads to groups
	// that depend on a dropped one: b in the first case and user in the third. A diamond, where
	// two groups share a subgroup, is not a cycle. When a name is declared twice, only one group
	// named a remains. An unnamed group disappears as well, although only the warning for a is
	// checked.
	const std::vector<Case> cases{
		{"unknown subgroup, and the group naming the dropped one",
			R"(<group name="a"><group name="ghost"/></group>
		    <group name="b"><group name="a"/></group>
		    <group name="c"><link name="base"/></group>)",
			{"c"}, "SRDF group 'a' is dropped: it names the unknown subgroup 'ghost'"},
		{"self cycle", R"(<group name="a"><group name="a"/></group><group name="b"/>)", {"b"}, "subgroup cycle"},
		{"cycle of three, a dependant, an independent group",
			R"(<group name="free"/>
		    <group name="user"><group name="x"/></group>
		    <group name="x"><group name="y"/></group>
		    <group name="y"><group name="z"/></group>
		    <group name="z"><group name="x"/></group>)",
			{"free"}, "SRDF group 'z' is dropped: its subgroup 'x' leads back to it (subgroup cycle)"},
		{"shared subgroup is no cycle",
			R"(<group name="top"><group name="l"/><group name="r"/></group>
		    <group name="l"><group name="leaf"/></group>
		    <group name="r"><group name="leaf"/></group>
		    <group name="leaf"><link name="tool"/></group>)",
			{"top", "l", "r", "leaf"}, ""},
		{"later declaration of a name",
			R"(<group name="a"><link name="base"/></group><group name="a"><link name="tool"/></group>)", {"a"},
			"SRDF group 'a' is declared again"},
		{"member without a name", R"(<group name="a"><link/></group><group><link name="base"/></group>)", {},
			"SRDF group 'a' is dropped: a link entry has no name"},
		{"chain without tip", R"(<group name="a"><chain base_link="base"/></group>)", {}, "lacks its base_link or tip_link"},
	};
	for (const auto& c : cases)
	{
		// Clearing here keeps an earlier case's warnings out of both the HasSubstr check and the
		// empty check.
		warnings_.texts.clear();
		const srdf::Model model = parse(c.body);
		EXPECT_EQ(groupNames(model), c.kept) << c.label;
		if (c.warning.empty())
			EXPECT_TRUE(warnings_.texts.empty()) << c.label << ": " << warnings_.joined();
		else
			EXPECT_THAT(warnings_.joined(), HasSubstr(c.warning)) << c.label;
	}
}

TEST_F(SrdfModel, DropsStatesAndEndEffectorsThatNameUnknownParts)
{
	// arm and hand survive, while dropped names an unknown subgroup, so it lets the cases refer to
	// a group that was dropped rather than one that never existed.
	const std::string groups = R"(<group name="arm"><joint name="j1"/></group>
		<group name="hand"><link name="tool"/></group>
		<group name="dropped"><group name="ghost"/></group>)";
	struct Case
	{
		std::string element;
		std::string warning;
	};
	// Each case adds one invalid element. The value cases reject a word, trailing text, a double
	// sign, nan, a value that overflows a double, and a blank string.
	const std::vector<Case> cases{
		{R"(<group_state name="s" group="nobody"><joint name="j1" value="0"/></group_state>)",
			"SRDF group state 's' of group 'nobody' is dropped: the group is unknown or was dropped"},
		{R"(<group_state name="s" group="dropped"/>)", "the group is unknown or was dropped"},
		{R"(<group_state name="s" group="arm"><joint name="j9" value="0"/></group_state>)",
			"neither the URDF nor the SRDF defines the joint 'j9'"},
		{R"(<group_state name="s" group="arm"><joint name="j1" value="zero"/></group_state>)",
			"the value 'zero' of joint 'j1' is not a list of numbers"},
		{R"(<group_state name="s" group="arm"><joint name="j1" value="1 2x"/></group_state>)", "is not a list of numbers"},
		{R"(<group_state name="s" group="arm"><joint name="j1" value="+-1"/></group_state>)", "is not a list of numbers"},
		{R"(<group_state name="s" group="arm"><joint name="j1" value="nan"/></group_state>)", "is not a list of numbers"},
		{R"(<group_state name="s" group="arm"><joint name="j1" value="1e999"/></group_state>)", "is not a list of numbers"},
		{R"(<group_state name="s" group="arm"><joint name="j1" value=" "/></group_state>)", "is not a list of numbers"},
		{R"(<group_state name="s" group="arm"><joint name="j1"/></group_state>)", "lacks its name or value"},
		{R"(<end_effector name="e" parent_link="link2" group="nobody"/>)",
			"SRDF end effector 'e' is dropped: its group 'nobody' is unknown or was dropped"},
		{R"(<end_effector name="e" parent_link="link2" group="dropped"/>)", "its group 'dropped'"},
		{R"(<end_effector name="e" parent_link="link2" group="hand" parent_group="nobody"/>)", "its parent group 'nobody'"},
		{R"(<end_effector name="e" parent_link="no_link" group="hand"/>)", "the URDF has no link 'no_link'"},
		{R"(<end_effector name="e" group="hand"/>)", "it needs name, group and parent_link"},
		{R"(<passive_joint name="j9"/>)", "SRDF passive joint 'j9' is dropped"},
		{R"(<virtual_joint name="v" type="spherical" parent_frame="world" child_link="base"/>)", "its type 'spherical'"},
		{R"(<virtual_joint name="v" type="fixed" parent_frame="world" child_link="no_link"/>)", "the URDF has no link 'no_link'"},
		{R"(<disable_collisions link1="base" link2="no_link"/>)", "the URDF lacks one of the links"},
	};
	for (const auto& c : cases)
	{
		warnings_.texts.clear();
		// Beyond the two surviving groups, every collection must come out empty, which shows the
		// invalid element was dropped and not kept in some other form.
		const srdf::Model model = parse(groups + c.element);
		EXPECT_THAT(groupNames(model), ElementsAre("arm", "hand")) << c.element;
		EXPECT_TRUE(model.getGroupStates().empty()) << c.element;
		EXPECT_TRUE(model.getEndEffectors().empty()) << c.element;
		EXPECT_TRUE(model.getPassiveJoints().empty()) << c.element;
		EXPECT_TRUE(model.getVirtualJoints().empty()) << c.element;
		EXPECT_TRUE(model.getDisabledCollisionPairs().empty()) << c.element;
		EXPECT_THAT(warnings_.joined(), HasSubstr(c.warning)) << c.element;
	}
}

TEST_F(SrdfModel, RejectsTextThatIsNoSrdfDocumentAndForgetsTheOldOne)
{
	// The cases are empty text, whitespace, non-XML, truncated and unclosed markup, a declaration
	// alone, the wrong root element and two roots.
	for (const std::string text : {"", "   ", "not xml at all", "<robot", "<robot><group name=\"a\"></robot>",
			 "<?xml version=\"1.0\"?>", "<urdf name=\"x\"/>", "<robot/><robot/>"})
	{
		// Filling the model with a good parse first shows that a failed initString clears the
		// groups and the name from the earlier document.
		srdf::Model model = parse(R"(<group name="arm"><link name="base"/></group>)");
		EXPECT_FALSE(model.initString(*urdf_, text)) << text;
		EXPECT_TRUE(model.getGroups().empty()) << text;
		EXPECT_EQ(model.getName(), "") << text;
	}
}

// Names end up in printf-style console_bridge calls.
TEST_F(SrdfModel, WarningsShowNamesVerbatim)
{
	// Both names are printf directives, and only the outer group is declared, so exactly one
	// warning is expected and it must carry the names unchanged.
	parse(R"(<group name="%s%n%s"><group name="%n"/></group>)");
	ASSERT_EQ(warnings_.texts.size(), 1u);
	EXPECT_EQ(warnings_.texts[0], "SRDF group '%s%n%s' is dropped: it names the unknown subgroup '%n'");
}

TEST_F(SrdfModel, ResolvesLongSubgroupChainsWithoutRecursion)
{
	// Groups g0 to g49999 each name the next as a subgroup, giving 50000 levels of nesting.
	const int depth = 50000;
	std::string chain;
	for (int i = 0; i < depth; ++i)
		chain += "<group name=\"g" + std::to_string(i) + "\"><group name=\"g" + std::to_string(i + 1) + "\"/></group>";
	const std::string closed = chain + "<group name=\"g" + std::to_string(depth) + "\"/>";
	// An empty g50000 ends the chain, so all 50001 groups resolve and are kept.
	EXPECT_EQ(parse(closed).getGroups().size(), static_cast<size_t>(depth + 1));
	// Here g50000 names g0, so every group lies on one long cycle and every one is dropped.
	const std::string cyclic = chain + "<group name=\"g" + std::to_string(depth) + "\"><group name=\"g0\"/></group>";
	EXPECT_TRUE(parse(cyclic).getGroups().empty());
}

TEST_F(SrdfModel, CopiesAreIndependentValues)
{
	// A default-constructed model has no groups and an empty name.
	srdf::Model empty;
	EXPECT_TRUE(empty.getGroups().empty());
	EXPECT_EQ(empty.getName(), "");

	srdf::Model original = parse(R"(<group name="arm"><link name="base"/></group>
		<group_state name="home" group="arm"><joint name="j1" value="0.25"/></group_state>)");
	// The copy is taken before the original is parsed again with an empty body.
	const srdf::Model copy = original;
	// Re-parsing empties the original, while the copy keeps its group and state, so the two share
	// no contents.
	EXPECT_TRUE(original.initString(*urdf_, robot("")));
	EXPECT_THAT(groupNames(copy), ElementsAre("arm"));
	ASSERT_EQ(copy.getGroupStates().size(), 1u);
	EXPECT_EQ(copy.getGroupStates()[0].joint_values_.at("j1"), std::vector<double>{0.25});
	EXPECT_TRUE(original.getGroups().empty());
}

}  // namespace
