#pragma once

#include <memory>
#include <string>

#include "Host/Config/Properties.h"
#include "Host/Core/Path.h"

namespace Kestrova {

/// Reading and writing Properties blocks as text and files.
///
/// Formats:
/// - 0 (Xml): the "propertyfile" XML (see PropertiesXmlWriter); lossless.
/// - 3 (Listing): an indented "key: value" listing for logs and messages;
///   written only, it cannot be read back.
///
/// Failures never throw: loading gives null and saving an empty text or false,
/// each with the reason logged at level 4, category "PropertiesIO".
namespace PropertiesIO {

enum Format : int
{
	Xml = 0,
	Listing = 3
};

std::unique_ptr<Properties> loadFromString(const std::string& text, int format = Xml);
/// A non-empty rootName replaces the name of the top block in the text.
std::string saveToString(const Properties* properties, int format = Xml, const std::string& rootName = "");

std::unique_ptr<Properties> loadFromFile(const Filesystem::Path& path, int format = Xml);
/// Writes through a temporary file renamed over the target, so that a crash
/// leaves either the old or the new file.
bool saveToFile(const Properties* properties, const Filesystem::Path& path, int format = Xml, const std::string& rootName = "");

}  // namespace PropertiesIO
}  // namespace Kestrova
