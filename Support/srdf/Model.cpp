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
	if (robot->NextSiblingElement())
	{
		CONSOLE_BRIDGE_logError("%s", "Could not parse the SRDF document: it has more than one root element");
		return false;
	}

	const DocumentReader reader(urdf, *robot);
	name_ = reader.robotName();
	virtualJoints_ = reader.virtualJoints();
	groups_ = reader.groups();

	std::set<std::string> groupNames;
	for (const Group& group : groups_)
		groupNames.insert(group.name_);
	std::set<std::string> virtualJointNames;
	for (const VirtualJoint& joint : virtualJoints_)
		virtualJointNames.insert(joint.name_);

	groupStates_ = reader.groupStates(groupNames, virtualJointNames);
	endEffectors_ = reader.endEffectors(groupNames);
	passiveJoints_ = reader.passiveJoints(virtualJointNames);
	disabledCollisionPairs_ = reader.disabledCollisionPairs();
	return true;
}

const std::string& Model::getName() const
{
	return name_;
}
const std::vector<Model::Group>& Model::getGroups() const
{
	return groups_;
}
const std::vector<Model::GroupState>& Model::getGroupStates() const
{
	return groupStates_;
}
const std::vector<Model::EndEffector>& Model::getEndEffectors() const
{
	return endEffectors_;
}
const std::vector<Model::PassiveJoint>& Model::getPassiveJoints() const
{
	return passiveJoints_;
}
const std::vector<Model::VirtualJoint>& Model::getVirtualJoints() const
{
	return virtualJoints_;
}
const std::vector<Model::CollisionPair>& Model::getDisabledCollisionPairs() const
{
	return disabledCollisionPairs_;
}

}  // namespace srdf
