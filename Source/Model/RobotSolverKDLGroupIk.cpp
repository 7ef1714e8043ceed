// Group inverse kinematics of RobotSolverKDL::Impl: the per-group sub-tree solvers
// and their cache. The chain operations are in RobotSolverKDLImpl.cpp.
#include "Source/Model/RobotSolverKDLImpl.h"

#include "Host/Core/Log.h"
#include "Source/Common/Common.h"
#include "Source/Common/SimpleErrorMessage.h"
#include "Source/Model/RobotGroup.h"
#include "Source/Model/RobotTreeKDL.h"
#include "Support/kdl_conversions/KdlConversions.h"

namespace Kestrova {
namespace Robotics {
namespace {

// Positions and prismatic limits in the model are in millimetres while KDL works in metres, so
// every value crossing between them is scaled by this factor.
constexpr double millimetresPerMetre = 1000.0;
// Stopping rule of the sub-tree Newton-Raphson solver: at most 100 iterations, or earlier once its
// error falls below groupIkEpsilon.
constexpr unsigned int groupIkMaxIterations = 100;
constexpr double groupIkEpsilon = 1e-6;

// Puts the group name inside the sentence, for example "The group arm is not a group of the
// robot".
SimpleErrorMessage groupError(const std::string& group, const std::string& problem)
{
	return SimpleErrorMessage("RobotSolverKDL: The group " + group + " " + problem, __FILE__, __LINE__);
}

}  // namespace

// Copies the segment and then, recursively, its children that belong to the group, so every
// addSegment finds its parent already in subTree. A name missing from either the KDL tree or the
// robot's segments stops that branch silently. A child outside the group is cut off together with
// all its descendants.
void RobotSolverKDL::Impl::addToSubTree(KDL::Tree& subTree, const RobotGroup& group, const std::string& segment) const
{
	const auto element = m_tree->tree().getSegment(segment);
	const auto robotSegment = m_tree->getSegments().item(segment);
	if (element == m_tree->tree().getSegments().end() || !robotSegment)
		return;
	// The tree's root segment names itself as its parent: the sub-tree's root
	// already stands for it, so adding it fails and its children hang below the root.
	subTree.addSegment(GetTreeElementSegment(element->second), (*robotSegment)->parent());
	const auto groupSegments = group.segments();
	for (const auto& child : (*robotSegment)->link().children())
	{
		if (groupSegments.item(child->name()))
			addToSubTree(subTree, group, child->name());
	}
}

// Returns null when the group has no root, has no active joint, or has a joint that cannot be
// mapped to a tree-vector index. The sub-tree is rooted at the name of the root's parent, so the
// group's root segment hangs below it.
std::unique_ptr<RobotSolverKDL::Impl::GroupSolverSet> RobotSolverKDL::Impl::buildGroupSolvers(const RobotGroup& group) const
{
	const auto root = group.root();
	if (!root)
		return nullptr;

	auto set = std::make_unique<GroupSolverSet>();
	set->baseName = root->parent();
	set->subTree = KDL::Tree(set->baseName);
	addToSubTree(set->subTree, group, root->name());

	// Sub-tree joints are numbered in the order they were added; map each to its
	// tree-vector entry by segment name rather than assume the group's joints lie
	// next to each other in the tree vector.
	const unsigned int jointCount = set->subTree.getNrOfJoints();
	// A group made only of fixed joints gives null here, and getGroupSolvers reports it as having
	// no active joints.
	if (jointCount == 0)
		return nullptr;
	set->treeIndices.assign(jointCount, -1);
	set->prismatic.assign(jointCount, false);
	KDL::JntArray lower(jointCount);
	KDL::JntArray upper(jointCount);
	for (const auto& [name, element] : set->subTree.getSegments())
	{
		if (GetTreeElementSegment(element).getJoint().getType() == KDL::Joint::Fixed)
			continue;
		const unsigned int number = GetTreeElementQNr(element);
		const auto index = m_treeIndexOfSegment.find(name);
		const auto segment = m_tree->getSegments().item(name);
		// The number >= jointCount test keeps the writes below inside the arrays sized jointCount.
		if (index == m_treeIndexOfSegment.end() || !segment || number >= jointCount)
			return nullptr;
		const auto& joint = (*segment)->joint();
		const bool prismatic = joint->type() == RobotJoint::Type::Prismatic;
		const double scale = prismatic ? millimetresPerMetre : 1.0;
		set->treeIndices[number] = index->second;
		set->prismatic[number] = prismatic;
		// Prismatic limits go from millimetres to metres. For example, 0..500 mm becomes 0..0.5.
		lower(number) = joint->limits().first / scale;
		upper(number) = joint->limits().second / scale;
	}

	// A -1 left over means some sub-tree joint number was never met in the loop, so the set is
	// refused rather than solving with an unmapped joint.
	for (int index : set->treeIndices)
	{
		if (index < 0)
			return nullptr;
	}

	// The targets passed to groupIk are looked up by these endpoint names.
	std::vector<std::string> endpoints;
	for (const auto& endpoint : group.segments().endpoints())
		endpoints.push_back(endpoint->name());

	set->fk = std::make_unique<KDL::TreeFkSolverPos_recursive>(set->subTree);
	set->velocityIk = std::make_unique<KDL::TreeIkSolverVel_wdls>(set->subTree, endpoints);
	// positionIk holds references to *fk and *velocityIk, which belong to the same set and so live
	// as long as it does.
	set->positionIk = std::make_unique<KDL::TreeIkSolverPos_NR_JL>(
		set->subTree, endpoints, lower, upper, *set->fk, *set->velocityIk, groupIkMaxIterations, groupIkEpsilon);
	return set;
}

// Looks up the cache under its lock, builds without the lock so a slow build does not block other
// groups, and inserts under the lock again. The cache owns each set through a smart pointer, so
// the returned pointer does not move when the map grows.
Utils::Expected<RobotSolverKDL::Impl::GroupSolverSet*, ErrorFrontEnd> RobotSolverKDL::Impl::getGroupSolvers(
	const std::string& name)
{
	{
		std::lock_guard<std::mutex> lock(m_groupCacheMutex);
		auto cached = m_groupCache.find(name);
		if (cached != m_groupCache.end())
			return cached->second.get();
	}

	const auto group = m_tree->getGroups().item(name);
	if (!group)
		return groupError(name, "is not a group of the robot");
	auto set = buildGroupSolvers(**group);
	if (!set)
		return groupError(name, "has no active joints to solve for");

	std::lock_guard<std::mutex> lock(m_groupCacheMutex);
	// A set another thread inserted meanwhile wins; ours is dropped.
	return m_groupCache.emplace(name, std::move(set)).first->second.get();
}

JointsResult RobotSolverKDL::Impl::groupIk(
	const std::string& group, const std::map<std::string, Eigen::Isometry3d>& targets, const std::optional<Eigen::VectorXd>& seed)
{
	auto found = getGroupSolvers(group);
	if (!found)
		return Utils::makeUnexpected(std::move(found).error());
	GroupSolverSet* set = found.value();

	// The seed is a full tree vector, not the group's joints. Without one, the solve starts from
	// every joint's lower limit.
	const Eigen::VectorXd treeSeed = seed ? *seed : m_treeLowerLimits;
	if (treeSeed.size() != m_treeLowerLimits.size())
	{
		return SimpleErrorMessage("RobotSolverKDL: The seed has " + std::to_string(treeSeed.size()) +
				" values but the robot has " + std::to_string(m_treeLowerLimits.size()) + " active joints",
			__FILE__, __LINE__);
	}

	const KDL::JntArray treeJoints = treeJointArray(treeSeed);
	KDL::JntArray start(static_cast<unsigned int>(set->treeIndices.size()));
	// Gathers the group's joints from the tree vector in sub-tree numbering, already converted to
	// metres by treeJointArray.
	for (size_t number = 0; number < set->treeIndices.size(); ++number)
		start(static_cast<unsigned int>(number)) = treeJoints(static_cast<unsigned int>(set->treeIndices[number]));

	// Targets are given in the tree's root frame, but the sub-tree solves in its base frame. The
	// base pose depends on the joints above the group and is taken from the seed.
	const auto base = segmentFkKdl(set->baseName, treeJoints);
	if (!base)
		return Utils::makeUnexpected(base.error());
	const Eigen::Isometry3d baseInverse = base.value().inverse();

	KDL::Frames frames;
	for (const auto& [endpoint, target] : targets)
	{
		// With the base at the identity, a target at (1000, 0, 0) mm becomes (1, 0, 0) m after the
		// next line.
		Eigen::Isometry3d relative = baseInverse * target;
		relative.translation() /= millimetresPerMetre;
		eigen_kdl_conversions::transformEigenToKDL(relative, frames[endpoint]);
	}

	KDL::JntArray solution(start.rows());
	int code;
	{
		// One solver per group carries state across calls, so concurrent solves on the same group
		// take turns here.
		std::lock_guard<std::mutex> lock(set->positionIkMutex);
		code = static_cast<int>(set->positionIk->CartToJnt(start, frames, solution));
	}
	if (code < 0)
		return Utils::makeUnexpected(kdlFailure(code, "IK failed with error: ", "RobotSolverKDL::groupIk"));

	// Joints outside the group keep their seed values. Group joints are written back at their tree
	// indices, with prismatic values returned to millimetres.
	Eigen::VectorXd result = treeSeed;
	for (size_t number = 0; number < set->treeIndices.size(); ++number)
	{
		const double value = solution(static_cast<unsigned int>(number));
		result(set->treeIndices[number]) = set->prismatic[number] ? value * millimetresPerMetre : value;
	}
	return result;
}

}  // namespace Robotics
}  // namespace Kestrova
