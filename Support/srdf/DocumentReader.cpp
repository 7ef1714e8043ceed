/*
 * Reads the entries of an SRDF robot element into model values, checking each against the URDF
 * model. An entry that fails a check is dropped with a warning, and reading goes on. Each public
 * accessor walks the robot's children of one tag and hands each to a read helper, which returns a
 * value or nothing. Groups are deduplicated by name and then passed through SubgroupResolver.
 * Group states and end effectors check their groups only against the name set the caller passes
 * in, and joint references accept the virtual joint names passed in as well as URDF joints.
 */
#include "Support/srdf/DocumentReader.h"

#include <charconv>
#include <cmath>
#include <utility>

#include <console_bridge/console.h>

#include "Support/srdf/SubgroupResolver.h"

namespace srdf {
namespace {

using tinyxml2::XMLElement;

void warn(const std::string& text)
{
	// Names come from the document: never let them act as a format string.
	CONSOLE_BRIDGE_logWarn("%s", text.c_str());
}

std::string quoted(const std::string& name)
{
	return "'" + name + "'";
}

std::optional<std::string> attribute(const XMLElement& element, const char* name)
{
	// A missing attribute gives no value; a present but empty one gives an empty string.
	const char* value = element.Attribute(name);
	if (!value)
		return std::nullopt;
	return std::string(value);
}

bool isUrdfLink(const urdf::ModelInterface& urdf, const std::string& name)
{
	return urdf.links_.count(name) > 0;
}
bool isUrdfJoint(const urdf::ModelInterface& urdf, const std::string& name)
{
	return urdf.joints_.count(name) > 0;
}

/// The whitespace-separated numbers of a joint "value" attribute; no value when
/// the text holds no number or anything that is not a finite number. Parsed without
/// regard to the locale, so a host that switched LC_NUMERIC reads the same values.
std::optional<std::vector<double>> parseJointValues(const std::string& text)
{
	std::vector<double> values;
	const char* whitespace = " \t\r\n";
	// Tokens are split on spaces, tabs and line ends. An empty or all-whitespace text yields no
	// token, and so no value.
	size_t start = text.find_first_not_of(whitespace);
	while (start != std::string::npos)
	{
		size_t end = text.find_first_of(whitespace, start);
		if (end == std::string::npos)
			end = text.size();
		const char* first = text.data() + start;
		const char* last = text.data() + end;
		// std::from_chars does not accept a leading '+', so one is skipped. It is kept when it is
		// the whole token or comes before '-', so '+1.5' reads as 1.5 while '+' and '+-1' still
		// fail.
		if (*first == '+' && last - first > 1 && first[1] != '-')
			++first;
		double value = 0.0;
		const auto [stop, error] = std::from_chars(first, last, value);
		// Each token must be consumed whole and be finite. '1.5x' stops early, an out-of-range
		// exponent sets an error, and 'nan' or 'inf' parse but are rejected here.
		if (error != std::errc() || stop != last || !std::isfinite(value))
			return std::nullopt;
		values.push_back(value);
		start = text.find_first_not_of(whitespace, end);
	}
	if (values.empty())
		return std::nullopt;
	return values;
}

/// A group as written; member names are kept even when the URDF lacks them.
std::optional<Model::Group> readGroup(const XMLElement& element)
{
	Model::Group group;
	if (const auto name = attribute(element, "name"))
		group.name_ = *name;
	else
	{
		warn("An SRDF group without a name is dropped");
		return std::nullopt;
	}
	for (const XMLElement* member = element.FirstChildElement(); member; member = member->NextSiblingElement())
	{
		const std::string kind = member->Name();
		// One chain missing an end drops the whole group, rather than keeping it with only part of
		// its members.
		if (kind == "chain")
		{
			const auto base = attribute(*member, "base_link");
			const auto tip = attribute(*member, "tip_link");
			if (!base || !tip)
			{
				warn("SRDF group " + quoted(group.name_) + " is dropped: a chain lacks its base_link or tip_link");
				return std::nullopt;
			}
			group.chains_.emplace_back(*base, *tip);
			continue;
		}
		// Child tags other than chain, link, joint and group are skipped without a warning.
		if (kind != "link" && kind != "joint" && kind != "group")
			continue;
		const auto name = attribute(*member, "name");
		// A nameless member drops the whole group, as an incomplete chain does.
		if (!name)
		{
			warn("SRDF group " + quoted(group.name_) + " is dropped: a " + kind + " entry has no name");
			return std::nullopt;
		}
		if (kind == "link")
			group.links_.push_back(*name);
		else if (kind == "joint")
			group.joints_.push_back(*name);
		else
			group.subgroups_.push_back(*name);
	}
	return group;
}

std::optional<Model::VirtualJoint> readVirtualJoint(const urdf::ModelInterface& urdf, const XMLElement& element)
{
	const auto name = attribute(element, "name");
	const auto type = attribute(element, "type");
	const auto parentFrame = attribute(element, "parent_frame");
	const auto childLink = attribute(element, "child_link");
	if (!name || !type || !parentFrame || !childLink)
	{
		warn("An SRDF virtual joint is dropped: it needs name, type, parent_frame and child_link");
		return std::nullopt;
	}
	if (*type != "fixed" && *type != "floating" && *type != "planar")
	{
		warn("SRDF virtual joint " + quoted(*name) + " is dropped: its type " + quoted(*type) +
			" is none of 'fixed', 'floating', 'planar'");
		return std::nullopt;
	}
	// Only the child link is checked against the URDF; the parent frame is kept as written.
	if (!isUrdfLink(urdf, *childLink))
	{
		warn("SRDF virtual joint " + quoted(*name) + " is dropped: the URDF has no link " + quoted(*childLink));
		return std::nullopt;
	}
	return Model::VirtualJoint{*name, *type, *parentFrame, *childLink};
}

}  // namespace

DocumentReader::DocumentReader(const urdf::ModelInterface& urdf, const XMLElement& robot)
	: m_urdf(urdf)
	, m_robot(robot)
{}

std::string DocumentReader::robotName() const
{
	// Without a name attribute the robot name is empty.
	return attribute(m_robot, "name").value_or("");
}

std::vector<Model::VirtualJoint> DocumentReader::virtualJoints() const
{
	std::vector<Model::VirtualJoint> joints;
	for (const XMLElement* element = m_robot.FirstChildElement("virtual_joint"); element;
		 element = element->NextSiblingElement("virtual_joint"))
	{
		if (auto joint = readVirtualJoint(m_urdf, *element))
			joints.push_back(std::move(*joint));
	}
	return joints;
}

std::vector<Model::Group> DocumentReader::groups() const
{
	std::vector<Model::Group> groups;
	std::set<std::string> names;
	for (const XMLElement* element = m_robot.FirstChildElement("group"); element; element = element->NextSiblingElement("group"))
	{
		auto group = readGroup(*element);
		if (!group)
			continue;
		// The first declaration of a name wins. A group that readGroup dropped never enters the
		// set, so a later valid group with that name is still kept.
		if (!names.insert(group->name_).second)
		{
			warn("SRDF group " + quoted(group->name_) + " is declared again; the later declaration is dropped");
			continue;
		}
		groups.push_back(std::move(*group));
	}
	// Only the groups SubgroupResolver keeps are returned.
	return SubgroupResolver(std::move(groups)).keptGroups();
}

std::vector<Model::GroupState> DocumentReader::groupStates(
	const std::set<std::string>& groups, const std::set<std::string>& virtualJoints) const
{
	std::vector<Model::GroupState> states;
	for (const XMLElement* element = m_robot.FirstChildElement("group_state"); element;
		 element = element->NextSiblingElement("group_state"))
	{
		if (auto state = readGroupState(*element, groups, virtualJoints))
			states.push_back(std::move(*state));
	}
	return states;
}

std::vector<Model::EndEffector> DocumentReader::endEffectors(const std::set<std::string>& groups) const
{
	std::vector<Model::EndEffector> endEffectors;
	for (const XMLElement* element = m_robot.FirstChildElement("end_effector"); element;
		 element = element->NextSiblingElement("end_effector"))
	{
		if (auto endEffector = readEndEffector(*element, groups))
			endEffectors.push_back(std::move(*endEffector));
	}
	return endEffectors;
}

std::vector<Model::PassiveJoint> DocumentReader::passiveJoints(const std::set<std::string>& virtualJoints) const
{
	std::vector<Model::PassiveJoint> joints;
	for (const XMLElement* element = m_robot.FirstChildElement("passive_joint"); element;
		 element = element->NextSiblingElement("passive_joint"))
	{
		const auto name = attribute(*element, "name");
		// A passive joint may name a URDF joint or one of the virtual joint names passed in.
		if (!name)
			warn("An SRDF passive joint without a name is dropped");
		else if (!isUrdfJoint(m_urdf, *name) && virtualJoints.count(*name) == 0)
			warn("SRDF passive joint " + quoted(*name) + " is dropped: neither the URDF nor the SRDF defines that joint");
		else
			joints.push_back({*name});
	}
	return joints;
}

std::vector<Model::CollisionPair> DocumentReader::disabledCollisionPairs() const
{
	std::vector<Model::CollisionPair> pairs;
	for (const XMLElement* element = m_robot.FirstChildElement("disable_collisions"); element;
		 element = element->NextSiblingElement("disable_collisions"))
	{
		const auto link1 = attribute(*element, "link1");
		const auto link2 = attribute(*element, "link2");
		// Both links must exist in the URDF. The optional reason defaults to an empty string.
		if (!link1 || !link2)
			warn("An SRDF disable_collisions entry without link1 or link2 is dropped");
		else if (!isUrdfLink(m_urdf, *link1) || !isUrdfLink(m_urdf, *link2))
			warn("SRDF disable_collisions " + quoted(*link1) + " - " + quoted(*link2) +
				" is dropped: the URDF lacks one of the links");
		else
			pairs.push_back({*link1, *link2, attribute(*element, "reason").value_or("")});
	}
	return pairs;
}

std::optional<Model::GroupState> DocumentReader::readGroupState(
	const XMLElement& element, const std::set<std::string>& groups, const std::set<std::string>& virtualJoints) const
{
	const auto name = attribute(element, "name");
	const auto group = attribute(element, "group");
	if (!name || !group)
	{
		warn("An SRDF group state without name or group is dropped");
		return std::nullopt;
	}
	// Every later warning for this state shares this prefix, which names the state and its group.
	const std::string context = "SRDF group state " + quoted(*name) + " of group " + quoted(*group) + " is dropped: ";
	if (groups.count(*group) == 0)
	{
		// The group counts as known only if it is in the set passed in.
		warn(context + "the group is unknown or was dropped");
		return std::nullopt;
	}
	Model::GroupState state{*name, *group, {}};
	// Any one bad joint entry drops the whole state. A state with no joint entries is kept, with
	// no values.
	for (const XMLElement* joint = element.FirstChildElement("joint"); joint; joint = joint->NextSiblingElement("joint"))
	{
		const auto jointName = attribute(*joint, "name");
		const auto valueText = attribute(*joint, "value");
		if (!jointName || !valueText)
		{
			warn(context + "a joint entry lacks its name or value");
			return std::nullopt;
		}
		// As with passive joints, a virtual joint name passed in is accepted as well as a URDF
		// joint.
		if (!isUrdfJoint(m_urdf, *jointName) && virtualJoints.count(*jointName) == 0)
		{
			warn(context + "neither the URDF nor the SRDF defines the joint " + quoted(*jointName));
			return std::nullopt;
		}
		auto values = parseJointValues(*valueText);
		if (!values)
		{
			warn(context + "the value " + quoted(*valueText) + " of joint " + quoted(*jointName) + " is not a list of numbers");
			return std::nullopt;
		}
		state.joint_values_.emplace(*jointName, std::move(*values));
	}
	return state;
}

std::optional<Model::EndEffector> DocumentReader::readEndEffector(
	const XMLElement& element, const std::set<std::string>& groups) const
{
	const auto name = attribute(element, "name");
	const auto component = attribute(element, "group");
	const auto parentLink = attribute(element, "parent_link");
	if (!name || !component || !parentLink)
	{
		warn("An SRDF end effector is dropped: it needs name, group and parent_link");
		return std::nullopt;
	}
	// A missing parent_group reads as empty and means none. An empty attribute is treated the same
	// and skips the parent group check.
	const std::string parentGroup = attribute(element, "parent_group").value_or("");
	const std::string context = "SRDF end effector " + quoted(*name) + " is dropped: ";
	if (groups.count(*component) == 0)
	{
		warn(context + "its group " + quoted(*component) + " is unknown or was dropped");
		return std::nullopt;
	}
	// A named parent group must be known, just like the end effector's own group.
	if (!parentGroup.empty() && groups.count(parentGroup) == 0)
	{
		warn(context + "its parent group " + quoted(parentGroup) + " is unknown or was dropped");
		return std::nullopt;
	}
	// The parent link is checked last, against the URDF's links.
	if (!isUrdfLink(m_urdf, *parentLink))
	{
		warn(context + "the URDF has no link " + quoted(*parentLink));
		return std::nullopt;
	}
	return Model::EndEffector{*name, *parentLink, parentGroup, *component};
}

}  // namespace srdf
