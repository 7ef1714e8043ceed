#pragma once

#include <string>
#include <string_view>

namespace Kestrova {
namespace PropertiesDetail {

/// Escapes text for an XML attribute value or element content so that
/// decodeXmlText gives back every byte: markup characters and all control
/// characters become references, and a blank at either end of the text becomes
/// "&#32;" (a reader drops raw white space there, which is only layout).
std::string escapeXmlText(std::string_view text);

/// Replaces the five predefined entities and numeric character references; any
/// other '&' stays as it is.
std::string decodeXmlText(std::string_view text);

/// The text without raw white space at its start or at its end.
std::string_view trimLeadingXmlSpace(std::string_view text);
std::string_view trimTrailingXmlSpace(std::string_view text);

}  // namespace PropertiesDetail
}  // namespace Kestrova
