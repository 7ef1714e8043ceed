/*
 * Parses propertyfile XML into a new Properties tree with tinyxml2, doing entity decoding itself.
 * read checks the document and its root. readContent then walks the child elements recursively:
 * each param goes to readParam, each property into a new sub-block, and each attribute onto the
 * current block. The first error found stops the walk and travels back up as the reason. Unknown
 * elements only log a warning and are passed over.
 */
#include "Host/Config/PropertiesXmlReader.h"

#include <cstring>
#include <vector>

#include <tinyxml2.h>

#include "Host/Config/Properties.h"
#include "Host/Config/XmlText.h"
#include "Host/Core/Log.h"

namespace {
// This is the same category PropertiesIO uses, so reader warnings appear beside the load errors.
const char* const logCategory = "PropertiesIO";
}

namespace Kestrova {
namespace {

using namespace PropertiesDetail;

std::string atLine(const tinyxml2::XMLNode& node)
{
	return "line " + std::to_string(node.GetLineNum()) + ": ";
}

/// The decoded value of an XML attribute, or nothing when it is absent.
std::optional<std::string> xmlAttribute(const tinyxml2::XMLElement& element, const char* name)
{
	const char* raw = element.Attribute(name);
	if (!raw)
		return std::nullopt;
	return decodeXmlText(raw);
}

/// The element's text: its text children joined, with the layout white space at
/// the outer ends dropped. CDATA sections are taken as they stand.
std::string elementText(const tinyxml2::XMLElement& element)
{
	// Only text nodes are collected, so child elements such as a param's attribute elements do not
	// leak into its value.
	std::vector<const tinyxml2::XMLText*> parts;
	for (const tinyxml2::XMLNode* node = element.FirstChild(); node; node = node->NextSibling())
		if (const tinyxml2::XMLText* text = node->ToText())
			parts.push_back(text);
	std::string result;
	for (size_t i = 0; i < parts.size(); ++i)
	{
		std::string_view raw = parts[i]->Value();
		if (parts[i]->CData())
		{
			result += raw;
			continue;
		}
		// Trimming happens before decoding, so an escaped blank at either end survives while
		// layout white space does not. CDATA parts are never trimmed or decoded.
		if (i == 0)
			raw = trimLeadingXmlSpace(raw);
		if (i + 1 == parts.size())
			raw = trimTrailingXmlSpace(raw);
		result += decodeXmlText(raw);
	}
	return result;
}

void warnUnknown(const tinyxml2::XMLElement& element, const std::string& where)
{
	Log::log(Log::Warning, logCategory, atLine(element) + "ignoring the unknown element <" + element.Name() + "> in " + where);
}

}  // namespace

Utils::Expected<std::unique_ptr<Properties>, std::string> PropertiesXmlReader::read(const std::string& text)
{
	// Entities are decoded here rather than by tinyxml2, so that escaped white
	// space at the ends of a text can be told apart from layout.
	tinyxml2::XMLDocument document(false, tinyxml2::PRESERVE_WHITESPACE);
	if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS)
		return Utils::makeUnexpected(std::string("not well-formed XML: ") + document.ErrorStr());
	const tinyxml2::XMLElement* root = document.RootElement();
	if (!root)
		return Utils::makeUnexpected(std::string("no root element"));
	if (std::strcmp(root->Name(), "propertyfile") != 0)
		return Utils::makeUnexpected(atLine(*root) + "the root element is <" + root->Name() + ">, expected <propertyfile>");

	// A root without a name attribute gives a block with an empty name.
	auto properties = std::make_unique<Properties>(xmlAttribute(*root, "name").value_or(""));
	if (auto error = readContent(*root, *properties))
		return Utils::makeUnexpected(std::move(*error));
	return properties;
}

std::optional<std::string> PropertiesXmlReader::readContent(const tinyxml2::XMLElement& element, Properties& properties)
{
	// Children are handled in document order. A nested property recurses into the sub-block just
	// added, and an error there returns at once, so later siblings are not read.
	for (const tinyxml2::XMLElement* child = element.FirstChildElement(); child; child = child->NextSiblingElement())
	{
		const std::string tag = child->Name();
		if (tag == "param")
		{
			if (auto error = readParam(*child, properties))
				return error;
			continue;
		}
		if (tag != "property" && tag != "attribute")
		{
			warnUnknown(*child, "a block");
			continue;
		}
		auto name = xmlAttribute(*child, "name");
		// A nameless property or attribute refuses the whole text, unlike an unknown element,
		// which is only skipped.
		if (!name)
			return atLine(*child) + "a <" + tag + "> element has no name";
		if (tag == "attribute")
			properties.setAttribute(*name, elementText(*child));
		else if (auto error = readContent(*child, *properties.addSubProperties(*name)))
			return error;
	}
	return std::nullopt;
}

std::optional<std::string> PropertiesXmlReader::readParam(const tinyxml2::XMLElement& element, Properties& properties)
{
	auto key = xmlAttribute(element, "name");
	if (!key)
		return atLine(element) + "a <param> element has no name";

	// Without a type attribute the param stays Automatic. Any text that reads as an integer is
	// accepted and cast to ParamType as it stands.
	int type = Automatic;
	if (auto typeText = xmlAttribute(element, "type"); typeText && !ValueText<int>::fromText(*typeText, type))
		return atLine(element) + "the type \"" + *typeText + "\" of parameter \"" + *key + "\" is not an integer";

	// Nested attributes are collected first, so a nameless one refuses the param before the block
	// is touched. A repeated attribute name keeps the last value.
	Properties::Attributes attributes;
	for (const tinyxml2::XMLElement* child = element.FirstChildElement(); child; child = child->NextSiblingElement())
	{
		if (std::strcmp(child->Name(), "attribute") != 0)
		{
			warnUnknown(*child, "parameter \"" + *key + "\"");
			continue;
		}
		auto name = xmlAttribute(*child, "name");
		if (!name)
			return atLine(*child) + "an <attribute> element of parameter \"" + *key + "\" has no name";
		attributes[*name] = elementText(*child);
	}

	if (properties.hasParam(*key))
		Log::log(Log::Warning, logCategory, atLine(element) + "parameter \"" + *key + "\" appears again; the last one counts");
	// A repeated key starts afresh, so that nothing of the earlier one mixes in.
	properties.removeParam(*key);
	// The value is set first, then the default, type and attributes, all on the key just emptied.
	properties.setParam(*key, elementText(element));
	if (auto defaultValue = xmlAttribute(element, "default"))
		properties.setParamDefault(*key, *defaultValue);
	properties.setParamType(*key, static_cast<ParamType>(type));
	properties.setParamAttributes(*key, attributes);
	return std::nullopt;
}

}  // namespace Kestrova
