/*
 * Converts Properties blocks to and from text and files in two formats: XML, handled by
 * PropertiesXmlReader and PropertiesXmlWriter, and an indented listing built here that can only be
 * written. Both load paths pass their text through parse, and saveToFile builds its text with
 * saveToString before writing it. Failures are logged under one category and reported as null, an
 * empty string or false rather than thrown.
 */
#include "Host/Config/PropertiesIO.h"

#include "Host/Config/PropertiesXmlReader.h"
#include "Host/Config/PropertiesXmlWriter.h"
#include "Host/Core/File.h"
#include "Host/Core/Log.h"

namespace Kestrova {
namespace PropertiesIO {
namespace {

const char* const logCategory = "PropertiesIO";

// Appends attributes, then params, then sub-blocks, with two spaces of indent per depth, and
// recurses one level deeper under each sub-block header. At depth 1, a block with param axis 2 and
// sub-block lens holding f 35 gives "  axis: 2", "  [lens]" and "    f: 35".
void writeListing(const Properties& properties, int depth, std::string& out)
{
	const std::string indent(static_cast<size_t>(depth) * 2, ' ');
	for (const auto& [attribute, value] : properties.attributes())
		out += indent + "@" + attribute + ": " + value + "\n";
	for (const std::string& key : properties.paramNames())
	{
		std::string value;
		properties.param(key, value);
		out += indent + key + ": " + value + "\n";
	}
	for (const Properties* block : properties.allSubProperties())
	{
		out += indent + "[" + block->name() + "]\n";
		writeListing(*block, depth + 1, out);
	}
}

Utils::Expected<std::unique_ptr<Properties>, std::string> parse(const std::string& text, int format)
{
	// Only XML can be read. The listing is refused with its own reason, so the log tells it apart
	// from an unknown number.
	if (format == Xml)
		return PropertiesXmlReader().read(text);
	if (format == Listing)
		return Utils::makeUnexpected(std::string("format 3 (listing) is written only and cannot be read"));
	return Utils::makeUnexpected("unknown format " + std::to_string(format));
}

}  // namespace

std::unique_ptr<Properties> loadFromString(const std::string& text, int format)
{
	auto result = parse(text, format);
	if (!result)
	{
		Log::log(Log::Error, logCategory, "Could not read properties from text: " + result.error());
		return nullptr;
	}
	return std::move(result.value());
}

std::string saveToString(const Properties* properties, int format, const std::string& rootName)
{
	if (!properties)
	{
		Log::log(Log::Error, logCategory, "Could not write properties: no block was given");
		return {};
	}
	if (format == Xml)
		return PropertiesXmlWriter().write(*properties, rootName);
	if (format == Listing)
	{
		std::string out;
		const std::string& name = rootName.empty() ? properties->name() : rootName;
		if (!name.empty())
			out += "[" + name + "]\n";
		// The contents go one level in when a header line was written, and start at the left
		// margin when there is no name.
		writeListing(*properties, name.empty() ? 0 : 1, out);
		return out;
	}
	Log::log(Log::Error, logCategory, "Could not write properties: unknown format " + std::to_string(format));
	return {};
}

std::unique_ptr<Properties> loadFromFile(const Filesystem::Path& path, int format)
{
	auto text = Filesystem::File(path).readText();
	if (!text)
	{
		Log::log(Log::Error, logCategory,
			"Could not read the properties file \"" + path.toString() + "\": it does not exist or cannot be read");
		return nullptr;
	}
	auto result = parse(*text, format);
	if (!result)
	{
		Log::log(Log::Error, logCategory, "Could not read the properties file \"" + path.toString() + "\": " + result.error());
		return nullptr;
	}
	return std::move(result.value());
}

bool saveToFile(const Properties* properties, const Filesystem::Path& path, int format, const std::string& rootName)
{
	if (!properties)
	{
		Log::log(Log::Error, logCategory, "Could not write the properties file \"" + path.toString() + "\": no block was given");
		return false;
	}
	std::string text = saveToString(properties, format, rootName);
	// saveToString has already logged the reason for an empty result.
	if (text.empty())
		return false;
	std::string reason;
	if (!Filesystem::File(path).writeAtomically(text, &reason))
	{
		Log::log(Log::Error, logCategory, "Could not write the properties file \"" + path.toString() + "\": " + reason);
		return false;
	}
	return true;
}

}  // namespace PropertiesIO
}  // namespace Kestrova
