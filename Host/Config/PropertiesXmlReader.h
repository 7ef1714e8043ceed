#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Host/Core/Expected.h"

namespace tinyxml2 {
class XMLElement;
}

namespace Kestrova {

class Properties;

/// Reads the "propertyfile" XML that PropertiesXmlWriter writes, and hand-written
/// files such as
///
///     <?xml version="1.0" encoding="utf-8"?>
///     <propertyfile version="1.1">
///         <param name="axis">2</param>
///     </propertyfile>
///
/// White space around a text is layout and dropped; escaped white space stays.
/// Unknown elements are skipped with a warning. A text that is not well-formed
/// XML, has another root element, or holds a param, property or attribute
/// element without a name, or a type that is not an integer, is refused with the
/// reason (and the line) as the error.
class PropertiesXmlReader
{
public:
	Utils::Expected<std::unique_ptr<Properties>, std::string> read(const std::string& text);

private:
	/// The reason when the element cannot be read.
	std::optional<std::string> readContent(const tinyxml2::XMLElement& element, Properties& properties);
	std::optional<std::string> readParam(const tinyxml2::XMLElement& element, Properties& properties);
};

}  // namespace Kestrova
