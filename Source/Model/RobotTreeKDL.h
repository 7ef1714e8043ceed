#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <kdl/chain.hpp>
#include <kdl/tree.hpp>

#include "Source/Model/RobotTreeImpl.h"

namespace Kestrova {
namespace Robotics {

/// The robot tree on an orocos KDL tree built from the URDF. Every KDL tree
/// element becomes one shared segment; segments are listed in tree pre-order,
/// which is also KDL's joint numbering, and groups, their states and end effectors
/// in SRDF order. A group is built all or nothing: a chain, link, joint or subgroup
/// that cannot be resolved leaves the group (and every group containing it) out.
/// Joint limits are in radians and millimetres.
///
/// Built on the loading thread; afterwards every operation is a const read of data
/// that no longer changes, safe from any thread without a lock.
class RobotTreeKDL : public RobotTreeImpl
{
public:
	/// Throws std::runtime_error with "Could not parse URDF", "Could not parse SRDF",
	/// "Could not build KDL tree from URDF model" or "Unsupported joint type".
	RobotTreeKDL(const std::string& urdfText, const std::string& srdfText);
	~RobotTreeKDL() override;

	std::optional<std::shared_ptr<const RobotChain>> getChain(
		const std::pair<std::string, std::string>& baseAndTip) const override;
	const RobotSegmentMap& getSegments() const override;
	const RobotItemMap<std::shared_ptr<const RobotGroup>>& getGroups() const override;

	/// In metres and radians, as KDL keeps it.
	const KDL::Tree& tree() const;
	/// The segment of the KDL tree's root element.
	KDL::Segment root() const;
	/// KDL's joint index of the tree element of that name.
	std::optional<unsigned int> robotSegmentQNr(const std::string& name) const;
	/// (lower, upper) of the URDF joint of that name: revolute as given, continuous
	/// (-pi, pi), prismatic scaled to millimetres, anything else (0, 0).
	std::pair<double, double> jointLimits(const std::string& jointName) const;
	/// Throws std::runtime_error("Unsupported joint type") for types KDL does not list.
	RobotJoint::Type jointType(const KDL::Joint& joint) const;
	/// The KDL chain from a base to a tip segment; empty, with an error message, when
	/// the tree cannot connect them.
	std::optional<KDL::Chain> getKDLChain(const std::string& base, const std::string& tip) const;

private:
	using GroupMap = RobotItemMap<std::shared_ptr<const RobotGroup>>;

	std::shared_ptr<const RobotJoint> kdlToRobotJoint(const KDL::Joint& joint, const KDL::TreeElement& element) const;
	std::shared_ptr<const RobotSegment> kdlToRobotSegment(
		const RobotSegmentMap& madeSoFar, const KDL::TreeElement& element) const;
	std::shared_ptr<const RobotChain> kdlToRobotChain(const KDL::Chain& chain, const std::string& base) const;
	RobotItemMap<std::shared_ptr<const RobotGroupState>> groupStates(const std::string& groupName) const;
	/// inProgress holds the groups whose construction is under way, so that a
	/// subgroup cycle leaves the groups on it out instead of recursing forever;
	/// failed holds the groups already found unbuildable, which are not tried again.
	std::optional<std::shared_ptr<const RobotGroup>> constructGroupsRec(
		const srdf::Model::Group& group, std::set<std::string>& inProgress, const std::set<std::string>& failed);
	/// The SRDF groups, each after all of its subgroups: built in this order, a
	/// group finds its subgroups already decided and nesting depth costs no stack.
	std::vector<const srdf::Model::Group*> subgroupsFirst() const;

	/// Every URDF link is an element of the KDL tree.
	bool treeHoldsEveryLink() const;
	void buildSegments();
	void buildGroups();

	/// All results in item order when every item gives one; each item is tried.
	template <typename Item, typename Result>
	static std::optional<std::vector<Result>> getIfAllValid(
		const std::vector<Item>& items, const std::function<std::optional<Result>(const Item&)>& function);
	/// getIfAllValid keyed by name in plain name order; the first result of a repeated name wins.
	template <typename Result>
	static std::optional<std::map<std::string, Result>> getIfAllValidMap(
		const std::vector<std::string>& names, const std::function<std::optional<Result>(const std::string&)>& function);

	std::unique_ptr<KDL::Tree> m_tree;
	std::unique_ptr<RobotSegmentMap> m_segments;
	std::unique_ptr<GroupMap> m_groups;
};

}  // namespace Robotics
}  // namespace Kestrova
