/*
 * Serialises a block tree into propertyfile XML, built up in m_out. write emits the declaration
 * and the root element, and writeContent recurses through the contents with one tab of indent per
 * level. Every name and value passes through escapeXmlText.
 */
#include "Host/Config/PropertiesXmlWriter.h"

#include "Host/Config/Properties.h"
#include "Host/Config/XmlText.h"

namespace Kestrova {

using PropertiesDetail::escapeXmlText;

std::string PropertiesXmlWriter::write(const Properties& properties, const std::string& rootName)
{
	// Assigning here clears whatever a previous call left, so one writer can be used again.
	m_out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<propertyfile version=\"1.1\"";
	const std::string& name = rootName.empty() ? properties.name() : rootName;
	if (!name.empty())
		m_out += " name=\"" + escapeXmlText(name) + "\"";
	if (properties.isEmpty())
		m_out += "/>\n";
	else
	{
		m_out += ">\n";
		writeContent(properties, 1);
		m_out += "</propertyfile>\n";
	}
	return std::move(m_out);
}

void PropertiesXmlWriter::writeContent(const Properties& properties, int depth)
{
	for (const auto& [attribute, value] : properties.attributes())
	{
		indent(depth);
		m_out += "<attribute name=\"" + escapeXmlText(attribute) + "\">" + escapeXmlText(value) + "</attribute>\n";
	}
	for (const std::string& key : properties.paramNames())
	{
		indent(depth);
		m_out += "<param name=\"" + escapeXmlText(key) + "\"";
		// Automatic is left out because the reader falls back to it when no type is given.
		if (auto type = properties.paramType(key); type != PropertiesDetail::Automatic)
			m_out += " type=\"" + std::to_string(static_cast<int>(type)) + "\"";
		std::string text;
		if (properties.paramDefault(key, text))
			m_out += " default=\"" + escapeXmlText(text) + "\"";
		properties.param(key, text);
		m_out += ">" + escapeXmlText(text);
		for (const auto& [attribute, value] : properties.paramAttributes(key))
			m_out += "<attribute name=\"" + escapeXmlText(attribute) + "\">" + escapeXmlText(value) + "</attribute>";
		m_out += "</param>\n";
	}
	for (const Properties* block : properties.allSubProperties())
	{
		indent(depth);
		m_out += "<property name=\"" + escapeXmlText(block->name()) + "\"";
		// An empty sub-block self-closes, like an empty root in write.
		if (block->isEmpty())
			m_out += "/>\n";
		else
		{
			m_out += ">\n";
			writeContent(*block, depth + 1);
			indent(depth);
			m_out += "</property>\n";
		}
	}
}

void PropertiesXmlWriter::indent(int depth)
{
	m_out.append(static_cast<size_t>(depth), '\t');
}

}  // namespace Kestrova
