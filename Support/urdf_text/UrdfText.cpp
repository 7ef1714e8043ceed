#include "Support/urdf_text/UrdfText.h"

#include <cctype>
#include <map>
#include <set>

#include <tinyxml.h>
#include <urdf_parser/urdf_parser.h>

namespace urdf_text {

namespace {

/// NULs after the text: more than the longest UTF-8 sequence's continuation.
constexpr std::size_t utf8Padding = 8;

const char* linkOf(const TiXmlElement& joint, const char* role)
{
	const auto* element = joint.FirstChildElement(role);
	return element ? element->Attribute("link") : nullptr;
}

/// The position after the first occurrence of the end mark at or after from; the
/// text's end when there is none.
std::size_t skipPast(std::string_view text, std::size_t from, std::string_view end)
{
	const std::size_t found = text.find(end, from);
	return found == std::string_view::npos ? text.size() : found + end.size();
}

/// The position of the '>' that ends the start tag whose name begins at from (the
/// text's end when there is none). A value quoted after '=' may hold '>' and '/'.
std::size_t endOfStartTag(std::string_view text, std::size_t from)
{
	bool afterEquals = false;
	std::size_t position = from;
	while (position < text.size() && text[position] != '>')
	{
		const char c = text[position];
		if (afterEquals && (c == '"' || c == '\''))
		{
			position = skipPast(text, position + 1, std::string_view(&text[position], 1));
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

std::string paddedForTinyXml(std::string_view text)
{
	std::string padded;
	padded.reserve(text.size() + utf8Padding);
	padded.append(text).append(utf8Padding - 1, '\0');
	return padded;
}

bool elementsNestTooDeep(std::string_view text)
{
	std::size_t depth = 0;
	std::size_t position = 0;
	while ((position = text.find('<', position)) != std::string_view::npos)
	{
		const std::string_view rest = text.substr(position);
		if (rest.compare(0, 4, "<!--") == 0)
			position = skipPast(text, position, "-->");
		else if (rest.compare(0, 9, "<![CDATA[") == 0)
			position = skipPast(text, position, "]]>");
		else if (rest.compare(0, 2, "<!") == 0 || rest.compare(0, 2, "<?") == 0)
			position = skipPast(text, position, ">");
		else if (rest.compare(0, 2, "</") == 0)
		{
			depth = depth > 0 ? depth - 1 : 0;
			position = skipPast(text, position, ">");
		}
		else
		{
			// Anything else counts as a start tag, as long as it does not close itself.
			if (++depth > maxElementDepth)
				return true;
			const std::size_t end = endOfStartTag(text, position + 1);
			if (end < text.size() && text[end - 1] == '/')
				--depth;
			position = end + 1;
		}
	}
	return false;
}

std::optional<std::string> jointStructureProblem(std::string_view text)
{
	// The same XML reader as the URDF parser's sees the same joints.
	TiXmlDocument document;
	document.Parse(paddedForTinyXml(text).c_str());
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

std::shared_ptr<urdf::ModelInterface> parse(std::string_view text, std::string* problem)
{
	if (elementsNestTooDeep(text))
	{
		if (problem)
			*problem = "The URDF elements are nested more than " + std::to_string(maxElementDepth) + " levels deep";
		return nullptr;
	}
	if (const auto structure = jointStructureProblem(text))
	{
		if (problem)
			*problem = "The URDF joints do not form a tree: " + *structure;
		return nullptr;
	}
	// The parser reads the string's characters up to their first NUL: the padding
	// comes after the terminator it sees.
	return urdf::parseURDF(paddedForTinyXml(text));
}

}  // namespace urdf_text
