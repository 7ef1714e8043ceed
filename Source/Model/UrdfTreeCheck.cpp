#include "Source/Model/UrdfTreeCheck.h"

#include <map>

// The URDF parser reads with TinyXML (version 1), which accepts more than
// TinyXML-2; reading with the same library sees the same joints.
#include <tinyxml.h>

namespace Kestrova {
namespace Robotics {

namespace {

const char* linkOf(const TiXmlElement& joint, const char* role)
{
	const auto* element = joint.FirstChildElement(role);
	return element ? element->Attribute("link") : nullptr;
}

}  // namespace

std::optional<std::string> urdfJointStructureProblem(const std::string& urdfText)
{
	TiXmlDocument document;
	document.Parse(urdfText.c_str());
	if (document.Error())
		return std::nullopt;
	const auto* robot = document.FirstChildElement("robot");
	if (!robot)
		return std::nullopt;

	std::map<std::string, std::string> parentOf;
	for (const auto* joint = robot->FirstChildElement("joint"); joint; joint = joint->NextSiblingElement("joint"))
	{
		const char* parent = linkOf(*joint, "parent");
		const char* child = linkOf(*joint, "child");
		if (!parent || !child)
			continue;
		if (!parentOf.emplace(child, parent).second)
			return "link '" + std::string(child) + "' is the child of more than one joint";
	}
	// With one parent per link, a walk towards the root that takes more steps than
	// there are joints has gone round a loop.
	for (const auto& start : parentOf)
	{
		auto current = parentOf.find(start.first);
		for (size_t steps = 0; current != parentOf.end(); ++steps)
		{
			if (steps > parentOf.size())
				return "the joints above link '" + start.first + "' form a loop";
			current = parentOf.find(current->second);
		}
	}
	return std::nullopt;
}

}  // namespace Robotics
}  // namespace Kestrova
