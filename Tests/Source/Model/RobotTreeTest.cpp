/*
 * Checks that RobotTree builds its model from a URDF and an SRDF text: segments keyed by link name
 * in the tree's pre-order, joints with their kinds and limits, roots, SRDF groups, chains, and the
 * refusal of texts that do not describe a tree. Most tests share the RobotTreeTest fixture, which
 * gtest builds afresh for each test from fixtureUrdf and fixtureSrdf, while the construction tests
 * build their own trees from generated texts. Log::ScopedCapture collects log records so a test
 * can assert which errors, warnings or debug lines a call emitted. Some tests reach through
 * tree.impl() to the RobotTreeKDL implementation to check its joint numbering.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Host/Core/Log.h"
#include "Source/Model/RobotTree.h"
#include "Source/Model/RobotTreeKDL.h"
#include "Tests/Source/Model/MapKeys.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;

namespace {

using Kestrova::Testing::keysOf;

// base -> arm (revolute) -> tool (continuous) -> camera (fixed)
// base -> finger (prismatic) and base -> finger2 (prismatic, mimics finger)
// The link names sort differently from the tree order, and "arm" sorts before
// the root "base".
const char* const fixtureUrdf = R"(<?xml version="1.0"?>
<robot name="fixture">
  <link name="base"/><link name="arm"/><link name="tool"/><link name="camera"/>
  <link name="finger"/><link name="finger2"/>
  <joint name="j1_rev" type="revolute"><parent link="base"/><child link="arm"/>
    <axis xyz="0 0 1"/><limit lower="-1" upper="2" effort="1" velocity="1"/></joint>
  <joint name="j2_cont" type="continuous"><parent link="arm"/><child link="tool"/>
    <origin xyz="0 0 0.5"/><axis xyz="0 1 0"/></joint>
  <joint name="j4_fixed" type="fixed"><parent link="tool"/><child link="camera"/></joint>
  <joint name="j3_pris" type="prismatic"><parent link="base"/><child link="finger"/>
    <axis xyz="1 0 0"/><limit lower="-0.1" upper="0.2" effort="1" velocity="1"/></joint>
  <joint name="j5_mimic" type="prismatic"><parent link="base"/><child link="finger2"/>
    <axis xyz="-1 0 0"/><limit lower="-0.1" upper="0.2" effort="1" velocity="1"/>
    <mimic joint="j3_pris"/></joint>
</robot>)";

// Group whole names arm_group and fingers before they are declared, so a group may refer to later
// groups. The group_state values stay as written (0.035), unlike joint limits, which the tree
// converts to millimetres. j5_mimic is listed as passive and is also the mimic joint of the URDF.
const char* const fixtureSrdf = R"(<?xml version="1.0"?>
<robot name="fixture">
  <virtual_joint name="world_joint" type="fixed" parent_frame="world" child_link="base"/>
  <group name="whole"><group name="arm_group"/><group name="fingers"/></group>
  <group name="arm_group"><chain base_link="base" tip_link="camera"/></group>
  <group name="fingers"><joint name="j3_pris"/><joint name="j5_mimic"/><link name="base"/></group>
  <group name="broken_link"><link name="arm"/><link name="nowhere"/></group>
  <group name="broken_chain"><chain base_link="base" tip_link="missing"/></group>
  <group name="contains_broken"><group name="fingers"/><group name="broken_link"/></group>
  <group name="virtual"><joint name="world_joint"/></group>
  <group_state name="open" group="fingers"><joint name="j3_pris" value="0.035"/><joint name="j5_mimic" value="0.035"/></group_state>
  <group_state name="closed" group="fingers"><joint name="j3_pris" value="0"/><joint name="j5_mimic" value="0"/></group_state>
  <end_effector name="gripper" parent_link="tool" group="fingers" parent_group="arm_group"/>
  <passive_joint name="j5_mimic"/>
</robot>)";

// Keeps the order of the given joints, so a test can compare the order that joints() returns with
// a plain vector.
std::vector<std::string> namesOf(const std::vector<std::shared_ptr<const RobotJoint>>& joints)
{
	std::vector<std::string> names;
	for (const auto& joint : joints)
		names.push_back(joint->name());
	return names;
}

class RobotTreeTest : public ::testing::Test
{
protected:
	// Each test gets a fresh tree built from the two fixture texts; an unparsable text would make
	// this constructor throw std::runtime_error, as UnparsableTextsThrow checks.
	RobotTree tree{fixtureUrdf, fixtureSrdf};
};

}  // namespace

TEST_F(RobotTreeTest, SegmentsInPreOrderWithKdlJointNumbering)
{
	// The keys follow the tree's pre-order, not name order: arm comes after base, and finger after
	// the whole base-arm-tool-camera branch.
	EXPECT_EQ(keysOf(tree.segments()), (std::vector<std::string>{"base", "arm", "tool", "camera", "finger", "finger2"}));
	EXPECT_EQ(tree.numSegments(), 6u);
	// Counting every joint gives one per segment, 6, including the root's own fixed joint; the
	// active count drops that one and j4_fixed, leaving 4, and the mimic joint still counts as
	// active.
	EXPECT_EQ(tree.numJoints(false), 6u);
	EXPECT_EQ(tree.numJoints(true), 4u);

	const auto* kdlTree = dynamic_cast<const RobotTreeKDL*>(tree.impl());
	ASSERT_NE(kdlTree, nullptr);
	const auto active = tree.segments().joints(true);
	// The i-th active joint in segment order must carry KDL joint number i, e.g. j1_rev on arm is
	// 0 and j5_mimic on finger2 is 3.
	for (size_t i = 0; i < active.size(); ++i)
		EXPECT_EQ(kdlTree->robotSegmentQNr(active[i]->segment()), std::optional<unsigned int>(static_cast<unsigned int>(i)));
	EXPECT_FALSE(kdlTree->robotSegmentQNr("nowhere").has_value());

	// Leafs are the segments without children, reported in segment order.
	std::vector<std::string> leafs;
	for (const auto& leaf : tree.leafs())
		leafs.push_back(leaf->name());
	EXPECT_EQ(leafs, (std::vector<std::string>{"camera", "finger", "finger2"}));
	// A link's children are the same shared segment objects that segment() returns, so pointer
	// equality holds.
	EXPECT_EQ(tree.segment("arm").value()->link().children().at(0), tree.segment("tool").value());
}

TEST_F(RobotTreeTest, JointKindsAndLimitsInSystemUnits)
{
	const double pi = std::acos(-1.0);
	// A continuous joint is reported as Revolute with limits of minus to plus pi, a fixed joint
	// gets 0 to 0, and prismatic limits come out in millimetres: the URDF's -0.1 to 0.2 m becomes
	// -100 to 200.
	const struct
	{
		std::string segment;
		std::string joint;
		std::string parent;
		RobotJoint::Type type;
		std::pair<double, double> limits;
	} cases[] = {
		{"arm", "j1_rev", "base", RobotJoint::Type::Revolute, {-1.0, 2.0}},
		{"tool", "j2_cont", "arm", RobotJoint::Type::Revolute, {-pi, pi}},
		{"camera", "j4_fixed", "tool", RobotJoint::Type::Fixed, {0.0, 0.0}},
		{"finger", "j3_pris", "base", RobotJoint::Type::Prismatic, {-100.0, 200.0}},
	};
	for (const auto& testCase : cases)
	{
		const auto joint = tree.segment(testCase.segment).value()->joint();
		EXPECT_EQ(joint->name(), testCase.joint);
		EXPECT_EQ(joint->segment(), testCase.segment);
		EXPECT_EQ(joint->parent(), testCase.parent);
		EXPECT_EQ(joint->type(), testCase.type) << testCase.joint;
		EXPECT_DOUBLE_EQ(joint->limits().first, testCase.limits.first) << testCase.joint;
		EXPECT_DOUBLE_EQ(joint->limits().second, testCase.limits.second) << testCase.joint;
		// None of these four joints is passive or a mimic; finger2's joint, checked after the
		// loop, is both.
		EXPECT_FALSE(joint->isPassive());
		EXPECT_FALSE(joint->mimics().has_value());
	}
	const auto mimic = tree.segment("finger2").value()->joint();
	EXPECT_TRUE(mimic->isPassive());
	EXPECT_EQ(mimic->mimics(), std::optional<std::string>("j3_pris"));
}

TEST_F(RobotTreeTest, RootsByTreeAndByName)
{
	// root(false) gives the tree root base, while root(true) gives arm, the segment whose name
	// sorts first.
	EXPECT_EQ(tree.root(false)->name(), "base");
	EXPECT_EQ(tree.root(true)->name(), "arm");
	// The root segment has a fixed joint whose parent is the root itself, as for the lone link in
	// OneLinkRobot.
	const auto rootJoint = tree.root(false)->joint();
	EXPECT_EQ(rootJoint->type(), RobotJoint::Type::Fixed);
	EXPECT_EQ(rootJoint->parent(), "base");
}

TEST_F(RobotTreeTest, GroupsAreBuiltAllOrNothingInDocumentOrder)
{
	// broken_link names a link that is no segment, broken_chain a tip the tree
	// lacks, contains_broken a subgroup that cannot be built, and virtual a joint
	// that only the SRDF knows.
	EXPECT_EQ(keysOf(tree.groups()), (std::vector<std::string>{"whole", "arm_group", "fingers"}));
	for (const char* absent : {"broken_link", "broken_chain", "contains_broken", "virtual", "nowhere"})
		EXPECT_FALSE(tree.group(absent).has_value()) << absent;

	// arm_group comes from a chain element. It has no end effectors because gripper belongs to the
	// fingers group and names arm_group only as its parent_group. Its state list exists but is
	// empty, since both group_states name fingers.
	const auto arm = tree.group("arm_group").value();
	EXPECT_EQ(keysOf(arm->segments()), (std::vector<std::string>{"base", "arm", "tool", "camera"}));
	EXPECT_FALSE(arm->endEffectors().has_value());
	ASSERT_TRUE(arm->states().has_value());
	EXPECT_TRUE(arm->states()->empty());
	ASSERT_TRUE(arm->asChain().has_value());
	EXPECT_EQ((*arm->asChain())->boundsNames(), std::make_pair(std::string("base"), std::string("camera")));

	// whole unites the segments of its two subgroups in tree pre-order and shares the tree's own
	// segment objects; its end effector comes in through the fingers subgroup.
	const auto whole = tree.group("whole").value();
	EXPECT_EQ(keysOf(whole->segments()), (std::vector<std::string>{"base", "arm", "tool", "camera", "finger", "finger2"}));
	EXPECT_EQ(whole->segments().item("finger").value(), tree.segment("finger").value());
	EXPECT_EQ(keysOf(whole->endEffectors().value()), std::vector<std::string>{"gripper"});
	EXPECT_TRUE(whole->states()->empty());
}

// fingers lists two joints and the link base, yet its active joints are just those two; it comes
// from no chain element, so asChain gives nothing.
TEST_F(RobotTreeTest, JointGroupHoldsExactlyItsJointsWithUnscaledStates)
{
	const auto fingers = tree.group("fingers").value();
	EXPECT_EQ(namesOf(fingers->segments().joints(true)), (std::vector<std::string>{"j3_pris", "j5_mimic"}));
	EXPECT_FALSE(fingers->asChain().has_value());

	const auto states = fingers->states().value();
	// States keep document order, and each joint maps to a vector with one value per joint
	// coordinate.
	EXPECT_EQ(keysOf(states), (std::vector<std::string>{"open", "closed"}));
	EXPECT_EQ(states.item("open").value()->jointPos().at("j3_pris"), std::vector<double>{0.035});
	EXPECT_EQ(states.item("open").value()->group(), "fingers");

	const auto gripper = fingers->endEffectors().value().item("gripper").value();
	EXPECT_EQ(gripper->group(), "fingers");
	// The flange is the end effector's parent_link from the SRDF.
	EXPECT_EQ(gripper->flange(), "tool");
}

TEST_F(RobotTreeTest, ChainsByNameAndTheirValidity)
{
	// A chain from arm to camera holds both bounds and every segment between them, top-down.
	const auto chain = tree.getChain("arm", "camera");
	ASSERT_TRUE(chain.has_value());
	std::vector<std::string> names;
	for (const auto& segment : (*chain)->segments())
		names.push_back(segment->name());
	EXPECT_EQ(names, (std::vector<std::string>{"arm", "tool", "camera"}));
	EXPECT_EQ((*chain)->segments().front(), tree.segment("arm").value());
	EXPECT_TRUE(tree.isChainValid(*chain));

	// only the bounds count
	const auto shortcut = std::make_shared<const RobotChain>(
		std::vector<std::shared_ptr<const RobotSegment>>{tree.segment("base").value(), tree.segment("camera").value()});
	// base and camera are both segments of the tree, so the chain is valid although it skips arm
	// and tool; a null chain is refused.
	EXPECT_TRUE(tree.isChainValid(shortcut));
	EXPECT_FALSE(tree.isChainValid(nullptr));

	// A failed lookup logs an error naming both bounds, whichever end is missing.
	Log::ScopedCapture capture(Log::Debug);
	EXPECT_FALSE(tree.getChain("base", "missing").has_value());
	EXPECT_TRUE(capture->contains(Log::Error, "", "Could not get the chain base->missing"));
	EXPECT_FALSE(tree.getChain("missing", "base").has_value());
	EXPECT_TRUE(capture->contains(Log::Error, "", "Could not get the chain missing->base"));
}

TEST_F(RobotTreeTest, LookupsOfUnknownNamesAreQuiet)
{
	// Unknown segment and group names give an empty optional and leave no record at any level from
	// Debug up.
	Log::ScopedCapture capture(Log::Debug);
	EXPECT_FALSE(tree.segment("nowhere").has_value());
	EXPECT_FALSE(tree.group("nowhere").has_value());
	EXPECT_TRUE(capture->records().empty());

	// Unlike the public lookups, the implementation's SRDF group lookup logs an error for an
	// unknown name.
	EXPECT_FALSE(tree.impl()->getSrdfGroup("nowhere").has_value());
	EXPECT_TRUE(capture->contains(Log::Error, "", "This should never happen: SRDF groups and subgroups should be in sync."));
	EXPECT_EQ(tree.impl()->getSrdfGroup("fingers")->joints_.size(), 2u);
}

TEST(RobotTreeConstructionTest, OneLinkRobot)
{
	Log::ScopedCapture capture(Log::Debug);
	// The URDF has no joint at all, so the tree makes one for its only segment: KDL's default
	// joint, fixed, its own parent, with limits 0 to 0.
	const RobotTree tree(R"(<robot name="one"><link name="only"/></robot>)", R"(<robot name="one"/>)");
	ASSERT_EQ(tree.numSegments(), 1u);
	EXPECT_EQ(tree.numJoints(true), 0u);
	EXPECT_TRUE(tree.groups().empty());
	const auto joint = tree.segment("only").value()->joint();
	EXPECT_EQ(joint->name(), KDL::Joint().getName());
	EXPECT_EQ(joint->type(), RobotJoint::Type::Fixed);
	EXPECT_EQ(joint->segment(), "only");
	EXPECT_EQ(joint->parent(), "only");
	EXPECT_EQ(joint->limits(), std::make_pair(0.0, 0.0));
	EXPECT_TRUE(capture->contains(Log::Debug, "RobotTreeImpl::jointLimits", "Invalid urdf joint"));
	// With a single segment, the tree root and the root by name are the same object.
	EXPECT_EQ(tree.root(false), tree.root(true));
	// KDL's tree counts only segments added below its root, so the lone link gives 0 there while
	// numSegments counts it.
	EXPECT_EQ(tree.tree().getNrOfSegments(), 0u);
}

TEST(RobotTreeConstructionTest, UnparsableTextsThrow)
{
	// The URDF parser would accept both, leaking the link cycle of the first and
	// losing one parent of link b in the second.
	const char* const loopUrdf = R"(<robot name="loop"><link name="a"/><link name="b"/><link name="c"/>
		<joint name="j1" type="fixed"><parent link="a"/><child link="b"/></joint>
		<joint name="j2" type="fixed"><parent link="c"/><child link="c"/></joint></robot>)";
	const char* const twoParentsUrdf = R"(<robot name="two"><link name="a"/><link name="b"/><link name="c"/>
		<joint name="j1" type="fixed"><parent link="a"/><child link="b"/></joint>
		<joint name="j2" type="fixed"><parent link="a"/><child link="c"/></joint>
		<joint name="j3" type="fixed"><parent link="c"/><child link="b"/></joint></robot>)";
	// The unquoted attribute is read as the URDF parser's XML reader reads it; the
	// parser fails on the missing link only after it has linked the loop.
	const char* const lenientLoopUrdf = R"(<robot name="lenient"><link name="a"/><link name="c"/>
		<joint name="j2" type="fixed"><parent link=c/><child link="c"/></joint>
		<joint name="j3" type="fixed"><parent link="a"/><child link="missing"/></joint></robot>)";
	// The URDF's XML reader would take the thread's stack level by level; quoted
	// values that look like the end of a tag must not hide the depth.
	const auto nested = [](const std::string& startTag, const std::string& endTag) {
		// Builds 100000 nested elements, far beyond the 100-level limit that the tree's check
		// reports.
		std::string text = R"(<robot name="deep"><link name="a"/>)";
		for (int i = 0; i < 100000; ++i)
			text += startTag;
		for (int i = 0; i < 100000; ++i)
			text += endTag;
		return text + "</robot>";
	};
	const std::string deepUrdf = nested("<a>", "</a>");
	const std::string deepQuotedUrdf = nested(R"(<a x="/>" y = '</a>'>)", "</a>");
	// Every case must throw std::runtime_error with exactly the given message: empty texts, two
	// links both named a, and an SRDF whose root element is not robot are refused too.
	const struct
	{
		std::string urdf;
		const char* srdf;
		const char* message;
	} cases[] = {
		{deepUrdf, R"(<robot name="deep"/>)", "Could not parse URDF"},
		{deepQuotedUrdf, R"(<robot name="deep"/>)", "Could not parse URDF"},
		{lenientLoopUrdf, R"(<robot name="lenient"/>)", "Could not parse URDF"},
		{loopUrdf, R"(<robot name="loop"/>)", "Could not parse URDF"},
		{twoParentsUrdf, R"(<robot name="two"/>)", "Could not parse URDF"},
		{"", fixtureSrdf, "Could not parse URDF"},
		{"<robot name=\"x\"><link name=\"a\"/><link name=\"a\"/></robot>", fixtureSrdf, "Could not parse URDF"},
		{fixtureUrdf, "", "Could not parse SRDF"},
		{fixtureUrdf, "<model/>", "Could not parse SRDF"},
	};
	Log::ScopedCapture capture(Log::Debug);
	// ADD_FAILURE records the case and carries on when construction does not throw; an exception
	// of another type would leave the test.
	for (const auto& testCase : cases)
	{
		try
		{
			RobotTree tree(testCase.urdf, testCase.srdf);
			ADD_FAILURE() << "no exception for " << testCase.message;
		}
		catch (const std::runtime_error& error)
		{
			EXPECT_STREQ(error.what(), testCase.message);
		}
	}
	// The warnings tell why a URDF was refused behind the generic message: a loop above link c, a
	// link with two parent joints, and too deep nesting.
	EXPECT_TRUE(capture->contains(
		Log::Warning, "RobotTreeImpl", "The URDF joints do not form a tree: the joints above link 'c' form a loop"));
	EXPECT_TRUE(capture->contains(
		Log::Warning, "RobotTreeImpl", "The URDF joints do not form a tree: link 'b' is the child of more than one joint"));
	EXPECT_TRUE(capture->contains(Log::Warning, "RobotTreeImpl", "The URDF elements are nested more than 100 levels deep"));
}

TEST(RobotTreeConstructionTest, ATextEndingInsideAUtf8SequenceIsReadWithinItsBuffer)
{
	// The string owns exactly its characters and the NUL (no spare capacity), so
	// that a read past the NUL is a heap overflow the sanitizer reports.
	const std::string tail = std::string("<?xml><k k=\"") + '\xE0';
	// The tail ends with a byte that opens a multi-byte UTF-8 sequence whose continuation bytes
	// never come.
	std::string urdf;
	urdf.reserve(64);
	urdf.assign(64 - tail.size(), ' ');
	urdf += tail;
	Log::ScopedCapture capture(Log::Debug);
	// The text cannot be parsed, so construction throws; the test relies on the sanitizer to catch
	// any read past the buffer.
	EXPECT_THROW(RobotTree(urdf, "<robot name=\"x\"/>"), std::runtime_error);
}

TEST(RobotTreeConstructionTest, MarkupOutsideElementsDoesNotCountAsNesting)
{
	std::string hidden;
	for (int i = 0; i < 200; ++i)
		hidden += "<a>";
	// The 200 open tags sit in a comment, an attribute value and a CDATA section. Counted as
	// elements, they would pass the 100-level limit and the tree would be refused. The unknown
	// element b inside link b is tolerated.
	const std::string urdf = "<?xml version=\"1.0\"?><!-- " + hidden +
		" --><!DOCTYPE robot><robot name=\"m\"><link name=\"a\"/>" + "<link name=\"b\"><b x=\"" + hidden + "\" y='/>'><![CDATA[" +
		hidden + "]]></b></link>" + R"(<joint name="j" type="fixed"><parent link="a"/><child link="b"/></joint></robot>)";
	const RobotTree tree(urdf, R"(<robot name="m"/>)");
	EXPECT_EQ(tree.numSegments(), 2u);
}

// Far deeper than any robot, as a crafted description may be: building and
// releasing the tree must not take stack in proportion to the depth.
TEST(RobotTreeConstructionTest, DeepDescriptionsAreBuiltAndReleased)
{
	// The URDF is a single chain l0 to l50000 of 50000 revolute joints. The SRDF nests groups g0
	// to g50000, each naming the next, with only the last naming a link.
	const int depth = 50000;
	const auto links = [](int count) {
		std::string text;
		for (int i = 0; i < count; ++i)
			text += "<link name=\"l" + std::to_string(i) + "\"/>";
		return text;
	};
	std::string chainUrdf = "<robot name=\"deep\">" + links(depth + 1);
	for (int i = 0; i < depth; ++i)
	{
		chainUrdf += "<joint name=\"j" + std::to_string(i) + "\" type=\"revolute\"><parent link=\"l" + std::to_string(i) +
			"\"/><child link=\"l" + std::to_string(i + 1) +
			"\"/><limit lower=\"-1\" upper=\"1\" effort=\"1\" velocity=\"1\"/></joint>";
	}
	chainUrdf += "</robot>";
	std::string nestedSrdf = "<robot name=\"deep\">";
	for (int i = 0; i < depth; ++i)
		nestedSrdf += "<group name=\"g" + std::to_string(i) + "\"><group name=\"g" + std::to_string(i + 1) + "\"/></group>";
	nestedSrdf += "<group name=\"g" + std::to_string(depth) + "\"><link name=\"l0\"/></group></robot>";

	{
		const RobotTree tree(chainUrdf,
			"<robot name=\"deep\"><group name=\"all\"><chain base_link=\"l0\" tip_link=\"l" + std::to_string(depth) +
				"\"/></group></robot>");
		EXPECT_EQ(tree.numSegments(), static_cast<uint32_t>(depth + 1));
		EXPECT_EQ(tree.numJoints(true), static_cast<uint32_t>(depth));
		// In a single chain the pre-order puts the deepest link l50000 last, and its KDL number is
		// 49999 because l0 carries no active joint.
		EXPECT_EQ(tree.segments().rbegin()->first, "l" + std::to_string(depth));
		const auto* kdlTree = dynamic_cast<const RobotTreeKDL*>(tree.impl());
		EXPECT_EQ(kdlTree->robotSegmentQNr("l" + std::to_string(depth)), std::optional<unsigned int>(depth - 1));
		// A chain group from l0 to the tip covers all 50001 segments.
		EXPECT_EQ(tree.group("all").value()->segments().size(), static_cast<size_t>(depth + 1));
	}
	{
		// Each group g_i can be built only once g_i+1 is, so all 50001 groups exist only if the
		// whole nesting resolves; through it, g0 gets l0, the same object that segment returns.
		const RobotTree tree(R"(<robot name="deep"><link name="l0"/></robot>)", nestedSrdf);
		EXPECT_EQ(tree.groups().size(), static_cast<size_t>(depth + 1));
		EXPECT_EQ(tree.groups().begin()->first, "g0");
		EXPECT_EQ(tree.group("g0").value()->segments().item("l0"), tree.segment("l0"));
	}
}
