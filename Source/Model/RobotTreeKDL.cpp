/*
 * Builds the KDL-backed robot model: the constructor lets RobotTreeImpl parse both texts, converts
 * the URDF into a KDL tree, checks that every link landed in it, then builds the segment map and
 * after it the group map, because groups look up segments and chains by name. Segments are made by
 * a walk with its own stack, so each can hold its finished children, and are keyed in pre-order.
 * Groups are built subgroups first and cached in m_groups; any chain, link, joint or subgroup that
 * does not resolve fails the group. Chains are converted anew on each request.
 */
#include "Source/Model/RobotTreeKDL.h"

#include <algorithm>
#include <stdexcept>

#include <boost/math/constants/constants.hpp>

#include "Host/Core/Log.h"
#include "Support/kdl_parser/KdlParser.h"

namespace Kestrova {
namespace Robotics {

namespace {

const char* const jointLimitsCategory = "RobotTreeImpl::jointLimits";

void logDebug(const std::string& category, const std::string& text)
{
	if (Log::isAccepted(Log::Debug, category))
		Log::log(Log::Debug, category, text);
}

void logError(const std::string& text)
{
	if (Log::isAccepted(Log::Error, ""))
		Log::log(Log::Error, "", text);
}

}  // namespace

RobotTreeKDL::RobotTreeKDL(const std::string& urdfText, const std::string& srdfText)
	: RobotTreeImpl(urdfText, srdfText)
	, m_tree(std::make_unique<KDL::Tree>("root"))
{
	// A tree that misses a link throws here even though KDL's conversion succeeded; segments must
	// come before groups, since constructGroupsRec reads m_segments.
	if (!kdl_parser::treeFromUrdfModel(urdf(), *m_tree) || !treeHoldsEveryLink())
		throw std::runtime_error("Could not build KDL tree from URDF model");
	buildSegments();
	buildGroups();
}

RobotTreeKDL::~RobotTreeKDL()
{
	// A segment owns the segments below it. Released children first, as the map
	// would do it, the last parent would free a whole branch in nested destructor
	// calls, as deep as the tree; parents first, every segment is freed on its own.
	m_groups.reset();
	// Groups are dropped first because they hold segment pointers of their own that would keep an
	// erased parent alive; the map is in pre-order, so each entry erased here is one whose parent
	// went before it.
	while (!m_segments->empty())
		m_segments->erase(m_segments->begin());
}

bool RobotTreeKDL::treeHoldsEveryLink() const
{
	// The URDF parser accepts links that hang below a joint loop instead of below the
	// root; the tree cannot reach them, and lookups of them by link name would fail.
	const auto& links = urdf().links_;
	// Each URDF link name is looked up as a segment name; a single miss rejects the whole model.
	return std::all_of(links.begin(), links.end(),
		[this](const auto& link) { return m_tree->getSegment(link.first) != m_tree->getSegments().end(); });
}

void RobotTreeKDL::buildSegments()
{
	std::unordered_map<std::string, int> positions;
	// Positions are handed out on the way down (pre-order), segments are made on the
	// way back up, so that every segment can hold its finished children. The walk
	// keeps its own stack (element, next child to visit), so a very deep tree cannot
	// exhaust the thread's.
	RobotSegmentMap madeSoFar(RobotTreeImpl::createComparer(std::vector<std::string>{}));
	// Worked example: root R with children A and B, and A with child C; positions come out R0, A1,
	// C2, B3, while segments are made in the order C, A, B, R.
	std::vector<std::pair<KDL::SegmentMap::const_iterator, size_t>> path;
	const auto enter = [&](const KDL::SegmentMap::const_iterator& element) {
		// positions.size() before the insert is the next free number, so numbers run 0, 1, 2 and
		// so on in visiting order.
		positions.emplace(element->first, static_cast<int>(positions.size()));
		path.emplace_back(element, 0);
	};
	enter(m_tree->getRootSegment());
	while (!path.empty())
	{
		// element and nextChild refer into path; enter may grow path and move them, which is why
		// the loop continues straight after calling it.
		auto& [element, nextChild] = path.back();
		const auto& children = GetTreeElementChildren(element->second);
		if (nextChild < children.size())
		{
			enter(children[nextChild++]);
			continue;
		}
		// Every child was popped, and so made, before its parent; madeSoFar.at would throw for a
		// child that was not.
		madeSoFar.insert({element->first, kdlToRobotSegment(madeSoFar, element->second)});
		path.pop_back();
	}

	// The temporary map was ordered by plain byte order (its table is empty); copying into the
	// pre-order map makes iteration yield parents before descendants.
	m_segments = std::make_unique<RobotSegmentMap>(RobotTreeImpl::createComparer(std::move(positions)));
	m_segments->insert(madeSoFar.begin(), madeSoFar.end());
}

void RobotTreeKDL::buildGroups()
{
	std::vector<std::string> groupNames;
	for (const auto& group : srdf().getGroups())
		groupNames.push_back(group.name_);
	// The group map keeps SRDF order, while groups are built subgroups first, so
	// constructGroupsRec mostly finds a subgroup already cached.
	m_groups = std::make_unique<GroupMap>(RobotTreeImpl::createComparer(std::move(groupNames)));
	// failed outlives each top-level call so a group that already failed is not rebuilt when a
	// later group names it as a subgroup; inProgress starts empty for each top group.
	std::set<std::string> failed;
	for (const auto* group : subgroupsFirst())
	{
		std::set<std::string> inProgress;
		// Only the group of this call is recorded as failed; its failed subgroups were recorded
		// when their own turn came earlier.
		if (!constructGroupsRec(*group, inProgress, failed))
			failed.insert(group->name_);
	}
}

std::vector<const srdf::Model::Group*> RobotTreeKDL::subgroupsFirst() const
{
	const auto& groups = srdf().getGroups();
	std::unordered_map<std::string, const srdf::Model::Group*> byName;
	for (const auto& group : groups)
		byName.emplace(group.name_, &group);

	// Post-order walk with its own stack; a subgroup on the current path (a cycle,
	// which the SRDF parser already refuses) is not followed again.
	std::vector<const srdf::Model::Group*> order;
	// seen lets each group name appear at most once in the order; for a repeated name the first
	// group wins, matching byName's emplace.
	std::set<std::string> seen;
	for (const auto& top : groups)
	{
		// A top group already emitted as some other group's subgroup is skipped.
		if (!seen.insert(top.name_).second)
			continue;
		// Worked example: groups listed as [both, arm], with both's subgroups [arm], come out in
		// the order arm, both.
		std::vector<std::pair<const srdf::Model::Group*, size_t>> path{{&top, 0}};
		while (!path.empty())
		{
			// References into path; emplace_back may reallocate it, so the loop continues before
			// they are used again.
			auto& [group, nextSubgroup] = path.back();
			if (nextSubgroup < group->subgroups_.size())
			{
				// A subgroup name with no group is passed over here; constructGroupsRec fails its
				// parent later.
				const auto found = byName.find(group->subgroups_[nextSubgroup++]);
				if (found != byName.end() && seen.insert(found->first).second)
					path.emplace_back(found->second, 0);
				continue;
			}
			order.push_back(group);
			path.pop_back();
		}
	}
	return order;
}

std::optional<std::shared_ptr<const RobotChain>> RobotTreeKDL::getChain(
	const std::pair<std::string, std::string>& baseAndTip) const
{
	// Converts anew on every call; empty when KDL finds no path between the names (logged by
	// getKDLChain) or when a chain segment is missing from m_segments.
	const auto kdlChain = getKDLChain(baseAndTip.first, baseAndTip.second);
	if (!kdlChain)
		return std::nullopt;
	// The KDL chain lists only the segments after the base, so kdlToRobotChain puts the base name
	// in front.
	auto chain = kdlToRobotChain(*kdlChain, baseAndTip.first);
	if (!chain)
		return std::nullopt;
	return chain;
}

const RobotSegmentMap& RobotTreeKDL::getSegments() const
{
	return *m_segments;
}

const RobotItemMap<std::shared_ptr<const RobotGroup>>& RobotTreeKDL::getGroups() const
{
	return *m_groups;
}

const KDL::Tree& RobotTreeKDL::tree() const
{
	return *m_tree;
}

KDL::Segment RobotTreeKDL::root() const
{
	return GetTreeElementSegment(m_tree->getRootSegment()->second);
}

std::optional<unsigned int> RobotTreeKDL::robotSegmentQNr(const std::string& name) const
{
	// The result is KDL's index of this segment's joint in the tree joint vector; empty for an
	// unknown segment name.
	const auto element = m_tree->getSegment(name);
	if (element == m_tree->getSegments().end())
		return std::nullopt;
	return GetTreeElementQNr(element->second);
}

std::pair<double, double> RobotTreeKDL::jointLimits(const std::string& jointName) const
{
	const auto joint = urdf().getJoint(jointName);
	// An unknown joint, a revolute or prismatic joint without limits, a fixed joint and any other
	// type all give {0, 0}.
	if (!joint)
	{
		logDebug(jointLimitsCategory, "Invalid urdf joint");
		return {0.0, 0.0};
	}
	switch (joint->type)
	{
		case urdf::Joint::REVOLUTE:
		case urdf::Joint::PRISMATIC:
		{
			if (!joint->limits)
			{
				logDebug(jointLimitsCategory, "Invalid urdf joint");
				return {0.0, 0.0};
			}
			// Prismatic limits are scaled from metres to mm, so a limit of 0.25 becomes 250;
			// revolute limits keep their URDF values.
			const double scale = joint->type == urdf::Joint::PRISMATIC ? 1000.0 : 1.0;
			return {joint->limits->lower * scale, joint->limits->upper * scale};
		}
		// A continuous joint has no URDF limits, so one full turn from −π to π is reported
		// instead.
		case urdf::Joint::CONTINUOUS: return {-boost::math::constants::pi<double>(), boost::math::constants::pi<double>()};
		case urdf::Joint::FIXED: return {0.0, 0.0};
		default: logDebug(jointLimitsCategory, "Unsupported joint type"); return {0.0, 0.0};
	}
}

RobotJoint::Type RobotTreeKDL::jointType(const KDL::Joint& joint) const
{
	switch (joint.getType())
	{
		case KDL::Joint::RotAxis:
		case KDL::Joint::RotX:
		case KDL::Joint::RotY:
		case KDL::Joint::RotZ: return RobotJoint::Type::Revolute;
		case KDL::Joint::TransAxis:
		case KDL::Joint::TransX:
		case KDL::Joint::TransY:
		case KDL::Joint::TransZ: return RobotJoint::Type::Prismatic;
		case KDL::Joint::Fixed:
		{
			// A KDL fixed joint whose URDF joint is continuous is still reported as revolute.
			const auto urdfJoint = urdf().getJoint(joint.getName());
			if (urdfJoint && urdfJoint->type == urdf::Joint::CONTINUOUS)
				return RobotJoint::Type::Revolute;
			return RobotJoint::Type::Fixed;
		}
	}
	// Reached for any KDL joint type not listed above; thrown during buildSegments, it aborts the
	// constructor.
	throw std::runtime_error("Unsupported joint type");
}

std::optional<KDL::Chain> RobotTreeKDL::getKDLChain(const std::string& base, const std::string& tip) const
{
	KDL::Chain chain;
	if (!m_tree->getChain(base, tip, chain))
	{
		logError("Could not get the chain " + base + "->" + tip);
		return std::nullopt;
	}
	return chain;
}

std::shared_ptr<const RobotJoint> RobotTreeKDL::kdlToRobotJoint(const KDL::Joint& joint, const KDL::TreeElement& element) const
{
	const std::string name = joint.getName();
	const auto& passiveJoints = srdf().getPassiveJoints();
	// Passive when the SRDF lists a passive joint of the same name; the list is scanned once per
	// segment.
	const bool passive = std::any_of(
		passiveJoints.begin(), passiveJoints.end(), [&name](const auto& passiveJoint) { return passiveJoint.name_ == name; });

	std::optional<std::string> mimics;
	const auto urdfJoint = urdf().getJoint(name);
	if (urdfJoint && urdfJoint->mimic)
		mimics = urdfJoint->mimic->joint_name;

	const std::string segment = GetTreeElementSegment(element).getName();
	// The root element has no parent; its parent iterator must not be read.
	const bool isRoot = segment == m_tree->getRootSegment()->first;
	// The root segment reports itself as its own parent.
	const std::string parent = isRoot ? segment : GetTreeElementParent(element)->first;

	return std::make_shared<const RobotJoint>(
		name, segment, parent, jointType(joint), jointLimits(name), passive, std::move(mimics));
}

std::shared_ptr<const RobotSegment> RobotTreeKDL::kdlToRobotSegment(
	const RobotSegmentMap& madeSoFar, const KDL::TreeElement& element) const
{
	std::vector<std::shared_ptr<const RobotSegment>> children;
	for (const auto& child : GetTreeElementChildren(element))
		children.push_back(madeSoFar.at(child->first));
	const KDL::Segment& segment = GetTreeElementSegment(element);
	return std::make_shared<const RobotSegment>(
		RobotLink(segment.getName(), children), kdlToRobotJoint(segment.getJoint(), element));
}

std::shared_ptr<const RobotChain> RobotTreeKDL::kdlToRobotChain(const KDL::Chain& chain, const std::string& base) const
{
	std::vector<std::shared_ptr<const RobotSegment>> segments;
	std::vector<std::string> names = {base};
	for (const auto& kdlSegment : chain.segments)
		names.push_back(kdlSegment.getName());
	for (const auto& name : names)
	{
		const auto segment = m_segments->item(name);
		// One missing name drops the whole chain rather than returning a shorter one.
		if (!segment)
			return nullptr;
		segments.push_back(*segment);
	}
	return std::make_shared<const RobotChain>(segments);
}

RobotItemMap<std::shared_ptr<const RobotGroupState>> RobotTreeKDL::groupStates(const std::string& groupName) const
{
	std::vector<const srdf::Model::GroupState*> collected;
	std::vector<std::string> names;
	// The group's states keep the order they have in the SRDF, which the comparer below then
	// enforces.
	for (const auto& state : srdf().getGroupStates())
	{
		if (state.group_ != groupName)
			continue;
		collected.push_back(&state);
		names.push_back(state.name_);
	}
	RobotItemMap<std::shared_ptr<const RobotGroupState>> states(RobotTreeImpl::createComparer(std::move(names)));
	for (const auto* state : collected)
		states.insert({state->name_, std::make_shared<const RobotGroupState>(state->name_, state->group_, state->joint_values_)});
	return states;
}

template <typename Item, typename Result>
std::optional<std::vector<Result>> RobotTreeKDL::getIfAllValid(
	const std::vector<Item>& items, const std::function<std::optional<Result>(const Item&)>& function)
{
	std::vector<std::optional<Result>> results;
	results.reserve(items.size());
	// Every item is evaluated before any result is checked, so each failing lookup runs, and for
	// chains logs, instead of stopping at the first failure.
	for (const auto& item : items)
		results.push_back(function(item));

	std::vector<Result> valid;
	valid.reserve(results.size());
	for (auto& result : results)
	{
		if (!result)
			return std::nullopt;
		valid.push_back(std::move(*result));
	}
	return valid;
}

template <typename Result>
std::optional<std::map<std::string, Result>> RobotTreeKDL::getIfAllValidMap(
	const std::vector<std::string>& names, const std::function<std::optional<Result>(const std::string&)>& function)
{
	const auto results = getIfAllValid(names, function);
	if (!results)
		return std::nullopt;
	std::map<std::string, Result> byName;
	// Names and results share indices; for a repeated name std::map::insert keeps the first pair.
	for (size_t i = 0; i < names.size(); ++i)
		byName.insert({names[i], (*results)[i]});
	return byName;
}

std::optional<std::shared_ptr<const RobotGroup>> RobotTreeKDL::constructGroupsRec(
	const srdf::Model::Group& group, std::set<std::string>& inProgress, const std::set<std::string>& failed)
{
	// A group already built, often as an earlier group's subgroup, comes straight from the cache.
	if (const auto built = m_groups->item(group.name_))
		return built;
	// A group that already failed fails again without work; a name already in progress means the
	// group reaches itself through its subgroups.
	if (failed.count(group.name_) > 0 || !inProgress.insert(group.name_).second)
		return std::nullopt;
	struct Leave
	{
		std::set<std::string>& inProgress;
		const std::string& name;
		// Removes the name on every return path, success or failure, so a later sibling may use
		// the same group as a subgroup.
		~Leave() { inProgress.erase(name); }
	} leave{inProgress, group.name_};

	using SegmentPointer = std::shared_ptr<const RobotSegment>;
	using ChainPointer = std::shared_ptr<const RobotChain>;
	using NamePair = std::pair<std::string, std::string>;
	// Declared as std::function so getIfAllValid's template types can be deduced from it, which a
	// plain lambda would not allow.
	const std::function<std::optional<ChainPointer>(const NamePair&)> chainOf = [this](const NamePair& baseAndTip) {
		return getChain(baseAndTip);
	};
	const std::function<std::optional<SegmentPointer>(const std::string&)> segmentOf = [this](const std::string& name) {
		return m_segments->item(name);
	};

	const auto chains = getIfAllValid(group.chains_, chainOf);
	if (!chains)
		return std::nullopt;
	const auto links = getIfAllValidMap(group.links_, segmentOf);
	if (!links)
		return std::nullopt;

	// A joint is carried by the segment of its child link. A name the URDF does not
	// define (such as an SRDF virtual joint) resolves to nothing and fails the group.
	std::vector<std::string> jointSegmentNames;
	for (const auto& jointName : group.joints_)
	{
		const auto joint = urdf().getJoint(jointName);
		if (!joint)
			return std::nullopt;
		jointSegmentNames.push_back(joint->child_link_name);
	}
	const auto jointSegments = getIfAllValidMap(jointSegmentNames, segmentOf);
	if (!jointSegments)
		return std::nullopt;

	// Uses the tree's pre-order comparer, so a group's segments iterate parents first whatever
	// order the SRDF lists links and joints in.
	RobotSegmentMap segments(m_segments->key_comp());
	segments.insert(links->begin(), links->end());
	segments.insert(jointSegments->begin(), jointSegments->end());

	GroupMap subgroups(m_groups->key_comp());
	for (const auto& subgroupName : group.subgroups_)
	{
		const auto srdfSubgroup = getSrdfGroup(subgroupName);
		if (!srdfSubgroup)
			return std::nullopt;
		// Usually a cache hit thanks to subgroupsFirst; the recursion does real work only for a
		// subgroup not yet reached.
		const auto subgroup = constructGroupsRec(*srdfSubgroup, inProgress, failed);
		if (!subgroup)
			return std::nullopt;
		subgroups.insert({subgroupName, *subgroup});
	}

	std::vector<std::string> endEffectorNames;
	for (const auto& endEffector : srdf().getEndEffectors())
		endEffectorNames.push_back(endEffector.name_);
	// The comparer knows every end effector of the SRDF, but the map only receives those whose
	// component group is this group.
	RobotGroup::EndEffectorMap endEffectors(RobotTreeImpl::createComparer(std::move(endEffectorNames)));
	for (const auto& endEffector : srdf().getEndEffectors())
	{
		if (endEffector.component_group_ == group.name_)
		{
			endEffectors.insert({endEffector.name_,
				std::make_shared<const RobotEndEffector>(
					endEffector.name_, endEffector.component_group_, endEffector.parent_link_)});
		}
	}

	// A group without end effectors gets nullopt rather than an empty map.
	auto made = std::make_shared<const RobotGroup>(group.name_, std::move(segments), *chains, std::move(subgroups),
		groupStates(group.name_), endEffectors.empty() ? std::nullopt : std::make_optional(std::move(endEffectors)));
	// Cached only on success, so the cache check at the top finds it on later calls.
	m_groups->insert({group.name_, made});
	return made;
}

}  // namespace Robotics
}  // namespace Kestrova
