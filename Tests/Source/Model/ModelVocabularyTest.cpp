/*
 * Unit tests of the model containers on a small hand-built tree: RobotSegmentMap listing, joint
 * selection, leaves, endpoints and subtraction; RobotChain bounds, indices and joints; RobotGroup
 * roots, chains, states, end effectors and subgroups; and the comparer from createComparer.
 * makeSegment gives each segment a joint named after it, and SmallTree supplies the segments plus
 * a pre-order comparer, so any listing that follows the comparer differs from both name order and
 * insertion order.
 */
#include <gtest/gtest.h>

#include "Source/Model/RobotChain.h"
#include "Source/Model/RobotGroup.h"
#include "Source/Model/RobotSegmentMap.h"
#include "Source/Model/RobotTreeImpl.h"
#include "Tests/Source/Model/MapKeys.h"

using namespace Kestrova::Robotics;

namespace {

using Kestrova::Testing::keysOf;

using SegmentPointer = std::shared_ptr<const RobotSegment>;

// Children go in when a segment is made, so they must exist before their parent; the joint gets
// zero limits and the remaining arguments false and std::nullopt.
SegmentPointer makeSegment(
	const std::string& name, const std::string& parent, RobotJoint::Type type, const std::vector<SegmentPointer>& children = {})
{
	auto joint =
		std::make_shared<const RobotJoint>(name + "_joint", name, parent, type, std::make_pair(0.0, 0.0), false, std::nullopt);
	return std::make_shared<const RobotSegment>(RobotLink(name, children), joint);
}

std::vector<std::string> namesOf(const std::vector<SegmentPointer>& segments)
{
	std::vector<std::string> names;
	for (const auto& segment : segments)
		names.push_back(segment->name());
	return names;
}

// zroot -> yarm -> xtool (fixed) and zroot -> wfinger; the names sort against the
// tree order, so that a listing in name order shows up.
struct SmallTree
{
	// Members initialise top to bottom, which builds leaves before the parents that take them as
	// children; zroot names itself as parent.
	SegmentPointer tool = makeSegment("xtool", "yarm", RobotJoint::Type::Fixed);
	SegmentPointer arm = makeSegment("yarm", "zroot", RobotJoint::Type::Revolute, {tool});
	SegmentPointer finger = makeSegment("wfinger", "zroot", RobotJoint::Type::Prismatic);
	SegmentPointer root = makeSegment("zroot", "zroot", RobotJoint::Type::Fixed, {arm, finger});
	// Ranks the four names by list position, the tree's pre-order.
	RobotItemComparer preOrder = RobotTreeImpl::createComparer(std::vector<std::string>{"zroot", "yarm", "xtool", "wfinger"});

	// Inserts the given segments into a map ordered by preOrder; the argument's order does not
	// matter, as all() inserting wfinger first shows.
	RobotSegmentMap map(const std::vector<SegmentPointer>& segments) const
	{
		RobotSegmentMap result(preOrder);
		for (const auto& segment : segments)
			result.insert({segment->name(), segment});
		return result;
	}

	RobotSegmentMap all() const { return map({finger, tool, root, arm}); }
};

std::shared_ptr<const RobotGroupState> makeState(const std::string& name, const std::string& group)
{
	return std::make_shared<const RobotGroupState>(name, group, RobotGroupState::JointValues{{"j", {0.035}}});
}

}  // namespace

TEST(RobotSegmentMapTest, ListsInComparerOrderAndSelectsJoints)
{
	SmallTree tree;
	const auto map = tree.all();
	// Listed by preOrder, not by name or insertion order.
	EXPECT_EQ(keysOf(map), (std::vector<std::string>{"zroot", "yarm", "xtool", "wfinger"}));

	std::vector<std::string> allJoints, activeJoints;
	for (const auto& joint : map.joints(false))
		allJoints.push_back(joint->name());
	// joints(true) leaves out the two fixed joints and keeps the revolute and prismatic ones.
	for (const auto& joint : map.joints(true))
		activeJoints.push_back(joint->name());
	EXPECT_EQ(allJoints, (std::vector<std::string>{"zroot_joint", "yarm_joint", "xtool_joint", "wfinger_joint"}));
	EXPECT_EQ(activeJoints, (std::vector<std::string>{"yarm_joint", "wfinger_joint"}));
	EXPECT_EQ(namesOf(map.leafs()), (std::vector<std::string>{"xtool", "wfinger"}));

	EXPECT_FALSE(map.item("nowhere").has_value());
	EXPECT_EQ(map.item("yarm").value(), tree.arm);

	// An empty map still needs a comparer and yields empty lists.
	const RobotSegmentMap empty(tree.preOrder);
	EXPECT_TRUE(empty.joints(false).empty());
	EXPECT_TRUE(empty.leafs().empty());
	EXPECT_TRUE(empty.endpoints().empty());
}

TEST(RobotSegmentMapTest, EndpointsAreWhereTheMapStops)
{
	SmallTree tree;
	const struct
	{
		std::vector<SegmentPointer> segments;
		std::vector<std::string> endpoints;
	} cases[] = {
		{{tree.root, tree.arm, tree.tool}, {"xtool"}},
		// yarm is no leaf, but its only child lies outside the map
		{{tree.root, tree.arm}, {"yarm"}},
		// zroot continues into yarm although its other child wfinger lies outside
		{{tree.root, tree.arm, tree.tool, tree.finger}, {"xtool", "wfinger"}},
		// not connected: an endpoint above the gap
		{{tree.root, tree.tool}, {"zroot", "xtool"}},
	};
	for (const auto& testCase : cases)
		EXPECT_EQ(namesOf(tree.map(testCase.segments).endpoints()), testCase.endpoints);
}

TEST(RobotSegmentMapTest, SubtractionKeepsComparerAndIgnoresForeignNames)
{
	SmallTree tree;
	const auto all = tree.all();
	EXPECT_EQ(keysOf(all.subtraction(RobotSegmentMap(tree.preOrder))), keysOf(all));

	// Only keys present in the argument are removed; the result keeps preOrder.
	const auto rest = all.subtraction(tree.map({tree.arm, tree.finger}));
	EXPECT_EQ(keysOf(rest), (std::vector<std::string>{"zroot", "xtool"}));

	auto nothing = all.subtraction(all);
	EXPECT_TRUE(nothing.empty());
	// Inserting wfinger before zroot still lists zroot first, so even an emptied result keeps the
	// comparer.
	nothing.insert({"wfinger", tree.finger});
	nothing.insert({"zroot", tree.root});
	EXPECT_EQ(keysOf(nothing), (std::vector<std::string>{"zroot", "wfinger"}));
}

TEST(RobotChainTest, BoundsIndicesAndJoints)
{
	SmallTree tree;
	// A one-segment chain is bounded by that segment at both ends and holds it at index 0.
	const RobotChain single({tree.arm});
	EXPECT_EQ(single.bounds().first, tree.arm);
	EXPECT_EQ(single.bounds().second, tree.arm);
	EXPECT_EQ(single.boundsNames(), std::make_pair(std::string("yarm"), std::string("yarm")));
	EXPECT_EQ(single.indexOfSegment("yarm"), 0);

	const RobotChain chain({tree.root, tree.arm, tree.tool});
	EXPECT_EQ(chain.indexOfSegment("xtool"), 2);
	// A name outside the chain gives -1; joints(false) counts all three joints, fixed ones
	// included.
	EXPECT_EQ(chain.indexOfSegment("wfinger"), -1);
	EXPECT_EQ(chain.joints(false).size(), 3u);
	ASSERT_EQ(chain.joints(true).size(), 1u);
	EXPECT_EQ(chain.joints(true)[0]->name(), "yarm_joint");

	const RobotChain allFixed({tree.root});
	EXPECT_TRUE(allFixed.joints(true).empty());

	const RobotChain copy(chain);
	EXPECT_EQ(copy.segments(), chain.segments());
}

TEST(RobotGroupTest, EmptyGroupHasNoRootChainStatesOrEndEffectors)
{
	SmallTree tree;
	// An empty group has no root, chain, states or end effectors.
	const RobotGroup group("empty", RobotSegmentMap(tree.preOrder));
	EXPECT_EQ(group.root(), nullptr);
	EXPECT_FALSE(group.asChain().has_value());
	EXPECT_FALSE(group.states().has_value());
	EXPECT_FALSE(group.endEffectors().has_value());
}

TEST(RobotGroupTest, AsChainOnlyForAnUnbranchedRun)
{
	SmallTree tree;
	// A group given one chain reports it through asChain, with its root at the chain's first
	// segment.
	const auto chainGroup = RobotGroup("arm", RobotSegmentMap(tree.preOrder),
		{std::make_shared<const RobotChain>(std::vector<SegmentPointer>{tree.root, tree.arm, tree.tool})});
	EXPECT_EQ(chainGroup.root(), tree.root);
	const auto chain = chainGroup.asChain();
	ASSERT_TRUE(chain.has_value());
	EXPECT_EQ(namesOf((*chain)->segments()), (std::vector<std::string>{"zroot", "yarm", "xtool"}));

	// all() branches at zroot into yarm and wfinger, and no chain was given, so asChain is empty.
	EXPECT_FALSE(RobotGroup("branched", tree.all()).asChain().has_value());
}

TEST(RobotGroupTest, SubgroupsMergeSegmentsAndEndEffectorsButNotStates)
{
	SmallTree tree;
	// An empty list ranks no name, so byName falls back to byte order: camera lists before
	// gripper.
	const auto byName = RobotTreeImpl::createComparer(std::vector<std::string>{});
	RobotGroup::EndEffectorMap subEndEffectors(byName);
	subEndEffectors.insert({"gripper", std::make_shared<const RobotEndEffector>("gripper", "sub", "xtool")});
	subEndEffectors.insert({"camera", std::make_shared<const RobotEndEffector>("camera", "sub", "xtool")});
	RobotGroup::StateMap subStates(byName);
	subStates.insert({"open", makeState("open", "sub")});
	const auto subgroup = std::make_shared<const RobotGroup>("sub", tree.map({tree.arm, tree.tool}),
		std::vector<std::shared_ptr<const RobotChain>>{}, std::nullopt, subStates, subEndEffectors);

	RobotGroup::GroupMap subgroups(byName);
	subgroups.insert({"sub", subgroup});

	// The parent's segments are its own map merged with the subgroup's, yarm appearing once; end
	// effectors come from the subgroup, states do not.
	const RobotGroup withoutOwn("parent", tree.map({tree.root, tree.arm}), {}, subgroups);
	EXPECT_EQ(keysOf(withoutOwn.segments()), (std::vector<std::string>{"zroot", "yarm", "xtool"}));
	EXPECT_EQ(withoutOwn.segments().item("yarm").value(), tree.arm);
	EXPECT_FALSE(withoutOwn.states().has_value());
	ASSERT_TRUE(withoutOwn.endEffectors().has_value());
	EXPECT_EQ(keysOf(*withoutOwn.endEffectors()), (std::vector<std::string>{"camera", "gripper"}));

	RobotGroup::EndEffectorMap ownEndEffectors(byName);
	ownEndEffectors.insert({"gripper", std::make_shared<const RobotEndEffector>("gripper", "parent", "yarm")});
	// The parent's own gripper, on yarm, replaces the subgroup's gripper of the same name, leaving
	// two end effectors.
	const RobotGroup withOwn("parent", RobotSegmentMap(tree.preOrder), {}, subgroups, std::nullopt, ownEndEffectors);
	EXPECT_EQ(withOwn.endEffectors()->item("gripper").value()->flange(), "yarm");
	EXPECT_EQ(withOwn.endEffectors()->size(), 2u);
}

TEST(RobotGroupTest, InsertingStatesAddsOnlyMissingNames)
{
	SmallTree tree;
	const auto byName = RobotTreeImpl::createComparer(std::vector<std::string>{});
	RobotGroup::StateMap first(byName);
	first.insert({"open", makeState("open", "first")});
	RobotGroup::StateMap second(byName);
	second.insert({"open", makeState("open", "second")});
	second.insert({"closed", makeState("closed", "second")});

	RobotGroup group("group", RobotSegmentMap(tree.preOrder));
	// Inserting a state map adds only names the group lacks: the second open is dropped, closed is
	// added, and open still belongs to first with its 0.035.
	group.insert(first);
	ASSERT_TRUE(group.states().has_value());
	EXPECT_EQ(group.states()->size(), 1u);
	group.insert(second);
	EXPECT_EQ(group.states()->size(), 2u);
	EXPECT_EQ(group.states()->item("open").value()->group(), "first");
	EXPECT_EQ(group.states()->item("open").value()->jointPos().at("j"), std::vector<double>{0.035});
}

TEST(RobotTreeComparerTest, PositionsFirstThenByteOrder)
{
	// b appears twice; b ranking before a holds only if b keeps its first position, 0, not its
	// last, 2.
	const auto fromList = RobotTreeImpl::createComparer(std::vector<std::string>{"b", "a", "b"});
	EXPECT_TRUE(fromList("b", "a"));
	EXPECT_FALSE(fromList("a", "b"));

	// These expectations show positions decide only when both names are ranked, otherwise byte
	// order: unranked q follows m, yet z, ranked first, does not precede q, and a prefix such as
	// ab precedes abc.
	const auto fromTable = RobotTreeImpl::createComparer(std::unordered_map<std::string, int>{{"z", 0}, {"m", 1}});
	EXPECT_TRUE(fromTable("z", "m"));
	EXPECT_TRUE(fromTable("ab", "abc"));
	EXPECT_FALSE(fromTable("abc", "ab"));
	EXPECT_TRUE(fromTable("m", "q"));
	EXPECT_FALSE(fromTable("z", "q"));
}
