#pragma once

#include <map>
#include <optional>
#include <string>

namespace Kestrova {

/// The text a plug-in exports as kestrovaPluginDescriptor:
/// "<magic>|hostversion=<x.y.z>|buildflags=<NAME:MACRO,...>|pluginversion=<v>".
class PluginDescriptor
{
public:
	static constexpr const char* magic = "__KESTROVA_PLUGIN_V2_MAGIC_STRING__";

	/// Nothing when the text does not start with the magic or a field is not key=value.
	static std::optional<PluginDescriptor> parse(const std::string& text);

	std::string value(const std::string& key) const;
	bool has(const std::string& key) const { return m_fields.count(key) > 0; }

	/// Empty when a host of this version and build can load the plug-in,
	/// otherwise the reason it cannot.
	std::string incompatibilityWith(const std::string& hostVersion) const;

private:
	std::map<std::string, std::string> m_fields;
};

}  // namespace Kestrova
