/*
 * Parses fuzzed SRDF text against one fixed URDF, a two-joint arm with a fixed tool and two
 * prismatic fingers. When parsing succeeds, it checks that every subgroup, group state and end
 * effector the model kept names a group the model also kept, and aborts on the first one that does
 * not. The check runs on a copy of the parsed model, so what the copy constructor produces must
 * pass too.
 */
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include <console_bridge/console.h>
#include <urdf_parser/urdf_parser.h>

#include "Support/srdf/Model.h"

namespace {

// A small arm with a two-finger hand: enough links and joints for fuzzed groups,
// states and end effectors to reach the checks against the URDF.
const char* const urdfText = R"(<?xml version="1.0"?>
<robot name="fuzzbot">
  <link name="base"/><link name="link1"/><link name="link2"/><link name="tool"/>
  <link name="finger_l"/><link name="finger_r"/>
  <joint name="j1" type="revolute"><parent link="base"/><child link="link1"/>
    <axis xyz="0 0 1"/><limit lower="-1" upper="1" effort="1" velocity="1"/></joint>
  <joint name="j2" type="revolute"><parent link="link1"/><child link="link2"/>
    <axis xyz="0 1 0"/><limit lower="-1" upper="1" effort="1" velocity="1"/></joint>
  <joint name="tool_joint" type="fixed"><parent link="link2"/><child link="tool"/></joint>
  <joint name="finger_joint1" type="prismatic"><parent link="tool"/><child link="finger_l"/>
    <axis xyz="0 1 0"/><limit lower="0" upper="0.04" effort="1" velocity="1"/></joint>
  <joint name="finger_joint2" type="prismatic"><parent link="tool"/><child link="finger_r"/>
    <axis xyz="0 -1 0"/><limit lower="0" upper="0.04" effort="1" velocity="1"/></joint>
</robot>)";

// The URDF is parsed once, on the first call, and shared by every later input. console_bridge is
// silenced before parsing, and that level stays in force for the SRDF parsing as well.
const urdf::ModelInterface& fixedUrdf()
{
	static const urdf::ModelInterfaceSharedPtr model = [] {
		console_bridge::setLogLevel(console_bridge::CONSOLE_BRIDGE_LOG_NONE);
		return urdf::parseURDF(urdfText);
	}();
	return *model;
}

// What the robot tree relies on: whatever the text, kept elements only name kept groups.
void checkGroupsInSync(const srdf::Model& model)
{
	// The kept group names go into a set, so every lookup below is by name and duplicate names
	// collapse into one entry.
	std::set<std::string> groups;
	for (const auto& group : model.getGroups())
		groups.insert(group.name_);
	const auto known = [&groups](const std::string& name) { return groups.count(name) > 0; };
	for (const auto& group : model.getGroups())
	{
		for (const auto& subgroup : group.subgroups_)
		{
			if (!known(subgroup))
				std::abort();
		}
	}
	for (const auto& state : model.getGroupStates())
	{
		if (!known(state.group_))
			std::abort();
	}
	for (const auto& endEffector : model.getEndEffectors())
	{
		// An empty parent group means the end effector has no parent and is accepted; the
		// component group must always be known.
		if (!known(endEffector.component_group_) || (!endEffector.parent_group_.empty() && !known(endEffector.parent_group_)))
			std::abort();
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const std::string text(reinterpret_cast<const char*>(data), size);
	srdf::Model model;
	// When initString returns false the text was refused, and nothing is checked.
	if (model.initString(fixedUrdf(), text))
		checkGroupsInSync(srdf::Model(model));
	return 0;
}
