#include "Source/Model/UrdfTreeCheck.h"

#include <map>

#include <tinyxml2.h>

namespace Kestrova {
namespace Robotics {

namespace {

const char* linkOf(const tinyxml2::XMLElement& joint, const char* role)
{
	const auto* element = joint.FirstChildElement(role);
	return element ? element->Attribute("link") : nullptr;
}

}  // namespace

std::optional<std::string> urdfJointStructureProblem(const std::string& urdfText)
{
	tinyxml2::XMLDocument document;
	if (document.Parse(urdfText.c_str(), urdfText.size()) != tinyxml2::XML_SUCCESS)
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
