#pragma once

#include <string>

namespace Kestrova {

class Properties;

/// Writes a block as a "propertyfile" XML document:
///
///     <?xml version="1.0" encoding="utf-8"?>
///     <propertyfile version="1.1" name="block">
///         <attribute name="label">Robotics</attribute>
///         <param name="axis" type="8" default="2">2<attribute name="values">X,Y,Z</attribute></param>
///         <property name="sub-block">...</property>
///     </propertyfile>
///
/// The name, type and default appear only when set. Every text is escaped so
/// that PropertiesXmlReader gives back exactly the same block.
class PropertiesXmlWriter
{
public:
	/// A non-empty rootName is written as the name of the top block instead of its own.
	std::string write(const Properties& properties, const std::string& rootName);

private:
	void writeContent(const Properties& properties, int depth);
	void indent(int depth);

	std::string m_out;
};

}  // namespace Kestrova
