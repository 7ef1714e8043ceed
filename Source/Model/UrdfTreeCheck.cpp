#include "Source/Model/UrdfTreeCheck.h"

#include <cctype>
#include <map>
#include <set>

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

/// The position after the first occurrence of the end mark at or after from; the
/// text's end when there is none.
size_t skipPast(const std::string& text, size_t from, const std::string& end)
{
	const size_t found = text.find(end, from);
	return found == std::string::npos ? text.size() : found + end.size();
}

/// The position of the '>' that ends the start tag whose name begins at from (the
/// text's end when there is none). A value quoted after '=' may hold '>' and '/'.
size_t endOfStartTag(const std::string& text, size_t from)
{
	bool afterEquals = false;
	size_t position = from;
	while (position < text.size() && text[position] != '>')
	{
		const char c = text[position];
		if (afterEquals && (c == '"' || c == '\''))
		{
			position = skipPast(text, position + 1, std::string(1, c));
			afterEquals = false;
			continue;
		}
		if (c == '=')
			afterEquals = true;
		else if (!std::isspace(static_cast<unsigned char>(c)))
			afterEquals = false;
		++position;
	}
	return position;
}

}  // namespace

bool urdfElementsNestTooDeep(const std::string& urdfText)
{
	size_t depth = 0;
	size_t position = 0;
	while ((position = urdfText.find('<', position)) != std::string::npos)
	{
		if (urdfText.compare(position, 4, "<!--") == 0)
			position = skipPast(urdfText, position, "-->");
		else if (urdfText.compare(position, 9, "<![CDATA[") == 0)
			position = skipPast(urdfText, position, "]]>");
		else if (urdfText.compare(position, 2, "<!") == 0 || urdfText.compare(position, 2, "<?") == 0)
			position = skipPast(urdfText, position, ">");
		else if (urdfText.compare(position, 2, "</") == 0)
		{
			depth = depth > 0 ? depth - 1 : 0;
			position = skipPast(urdfText, position, ">");
		}
		else
		{
			// Anything else counts as a start tag, as long as it does not close itself.
			if (++depth > maxUrdfElementDepth)
				return true;
			const size_t end = endOfStartTag(urdfText, position + 1);
			if (end < urdfText.size() && urdfText[end - 1] == '/')
				--depth;
			position = end + 1;
		}
	}
	return false;
}

/// NULs after the text: more than the longest UTF-8 sequence's continuation.
constexpr std::size_t utf8Padding = 8;

std::optional<std::string> urdfJointStructureProblem(const std::string& urdfText)
{
	// TinyXML steps over a whole UTF-8 sequence once it sees its lead byte, even
	// past the terminating NUL when the text ends inside the sequence: the padding
	// keeps those steps within the buffer.
	std::string padded;
	padded.reserve(urdfText.size() + utf8Padding);
	padded.append(urdfText).append(utf8Padding - 1, '\0');
	TiXmlDocument document;
	document.Parse(padded.c_str());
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
	// With one parent per link, each walk towards the root either ends at a link
	// without parent, meets a link an earlier walk cleared, or comes back to a link
	// of its own path: a loop. Clearing every walked link visits each link once,
	// where walking from every link to the root would take the square of the depth.
	std::set<std::string> cleared;
	for (const auto& start : parentOf)
	{
		std::set<std::string> path;
		for (auto current = parentOf.find(start.first); current != parentOf.end() && cleared.count(current->first) == 0;
			 current = parentOf.find(current->second))
		{
			if (!path.insert(current->first).second)
				return "the joints above link '" + start.first + "' form a loop";
		}
		cleared.insert(path.begin(), path.end());
	}
	return std::nullopt;
}

}  // namespace Robotics
}  // namespace Kestrova
