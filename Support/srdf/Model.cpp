/*
 * Fills a Model from SRDF text. It parses the XML with tinyxml2 and checks that the root is a
 * single <robot> element, then has a DocumentReader read each kind of element against the URDF.
 * Virtual joints and groups are read first, because the sets of their names are what group states,
 * end effectors and passive joints are checked against. Disabled collision pairs need neither set.
 * The getters hand out references to the stored lists.
 */
#include "Support/srdf/Model.h"

#include <set>

#include <console_bridge/console.h>
#include <tinyxml2.h>

#include "Support/srdf/DocumentReader.h"

namespace srdf {

bool Model::initString(const urdf::ModelInterface& urdf, const std::string& srdfText)
{
	*this = Model();
	tinyxml2::XMLDocument document;
	if (document.Parse(srdfText.data(), srdfText.size()) != tinyxml2::XML_SUCCESS)
	{
		const std::string text = std::string("Could not parse the SRDF document: ") + document.ErrorStr();
		CONSOLE_BRIDGE_logError("%s", text.c_str());
		return false;
	}
	const tinyxml2::XMLElement* robot = document.RootElement();
	if (!robot || std::string(robot->Name()) != "robot")
	{
		CONSOLE_BRIDGE_logError("%s", "Could not parse the SRDF document: its root element is not <robot>");
		return false;
	}
	// A second top-level element after <robot> fails the whole call rather than being ignored.
	if (robot->NextSiblingElement())
	{
		CONSOLE_BRIDGE_logError("%s", "Could not parse the SRDF document: it has more than one root element");
		return false;
	}

	const DocumentReader reader(urdf, *robot);
	m_name = reader.robotName();
	m_virtualJoints = reader.virtualJoints();
	m_groups = reader.groups();

	// The names come from the groups as returned by groups(), so later checks see only groups that
	// survived duplicate and subgroup checks.
	std::set<std::string> groupNames;
	for (const Group& group : m_groups)
		groupNames.insert(group.name_);
	std::set<std::string> virtualJointNames;
	for (const VirtualJoint& joint : m_virtualJoints)
		virtualJointNames.insert(joint.name_);

	m_groupStates = reader.groupStates(groupNames, virtualJointNames);
	m_endEffectors = reader.endEffectors(groupNames);
	m_passiveJoints = reader.passiveJoints(virtualJointNames);
	m_disabledCollisionPairs = reader.disabledCollisionPairs();
	return true;
}

const std::string& Model::getName() const
{
	return m_name;
}
const std::vector<Model::Group>& Model::getGroups() const
{
	return m_groups;
}
const std::vector<Model::GroupState>& Model::getGroupStates() const
{
	return m_groupStates;
}
const std::vector<Model::EndEffector>& Model::getEndEffectors() const
{
	return m_endEffectors;
}
const std::vector<Model::PassiveJoint>& Model::getPassiveJoints() const
{
	return m_passiveJoints;
}
const std::vector<Model::VirtualJoint>& Model::getVirtualJoints() const
{
	return m_virtualJoints;
}
const std::vector<Model::CollisionPair>& Model::getDisabledCollisionPairs() const
{
	return m_disabledCollisionPairs;
}

}  // namespace srdf
