#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <urdf_model/model.h>

namespace srdf {

/// The semantic description of a robot (SRDF): planning groups, their named
/// joint configurations, end effectors, passive and virtual joints and the link
/// pairs whose collisions need not be checked. Every list keeps the order of the
/// document.
///
/// Validation against the URDF follows what the robot tree relies on:
/// - a group keeps link, joint and chain names that the URDF lacks, so that the
///   tree can refuse to build that group as a whole;
/// - a group that names an unknown subgroup, or takes part in a subgroup cycle,
///   is dropped, and so is every group that names a dropped group: the kept
///   groups and their subgroups are always in sync;
/// - group states, end effectors, passive and virtual joints and disabled
///   collision pairs that name something unknown are dropped.
/// Every drop is reported as a console_bridge warning.
///
/// A plain value: copyable, and read-only once initString has returned.
class Model
{
public:
	struct Group
	{
		std::string name_;
		std::vector<std::string> joints_;
		std::vector<std::string> links_;
		/// (base link, tip link)
		std::vector<std::pair<std::string, std::string>> chains_;
		std::vector<std::string> subgroups_;
	};

	/// A named configuration of a group: joint name -> values, exactly as written
	/// (a multi-dof joint has several values).
	struct GroupState
	{
		std::string name_;
		std::string group_;
		std::map<std::string, std::vector<double>> joint_values_;
	};

	struct EndEffector
	{
		std::string name_;
		/// The link the end effector is mounted on.
		std::string parent_link_;
		/// The group that carries the end effector; empty when the document names none.
		std::string parent_group_;
		/// The group that makes up the end effector (the SRDF "group" attribute).
		std::string component_group_;
	};

	struct PassiveJoint
	{
		std::string name_;
	};

	/// A joint between a frame outside the robot and the URDF root.
	struct VirtualJoint
	{
		std::string name_;
		/// "fixed", "floating" or "planar"
		std::string type_;
		std::string parent_frame_;
		std::string child_link_;
	};

	struct CollisionPair
	{
		std::string link1_;
		std::string link2_;
		std::string reason_;
	};

	/// Parses the SRDF text against the URDF model, replacing what the model held.
	/// Returns false, leaving the model empty, when the text is no XML document or
	/// its root element is not <robot>. Elements that do not fit the URDF are
	/// dropped with a warning and do not make the call fail.
	bool initString(const urdf::ModelInterface& urdf, const std::string& srdfText);

	const std::string& getName() const;
	const std::vector<Group>& getGroups() const;
	const std::vector<GroupState>& getGroupStates() const;
	const std::vector<EndEffector>& getEndEffectors() const;
	const std::vector<PassiveJoint>& getPassiveJoints() const;
	const std::vector<VirtualJoint>& getVirtualJoints() const;
	const std::vector<CollisionPair>& getDisabledCollisionPairs() const;

private:
	std::string m_name;
	std::vector<Group> m_groups;
	std::vector<GroupState> m_groupStates;
	std::vector<EndEffector> m_endEffectors;
	std::vector<PassiveJoint> m_passiveJoints;
	std::vector<VirtualJoint> m_virtualJoints;
	std::vector<CollisionPair> m_disabledCollisionPairs;
};

}  // namespace srdf
