#include "Host/Plugin/PluginDescriptor.h"

#include "Host/Core/StringUtils.h"

namespace Kestrova {
namespace {

std::string majorMinor(const std::string& version)
{
	auto parts = String::split(version, ".");
	return parts.size() < 2 ? version : parts[0] + "." + parts[1];
}

// Build flags that change the ABI of the standard library; a plug-in names the
// ones it was built with in mind, and the host must know each of them.
bool isKnownBuildFlag(const std::string& flag)
{
	return flag == "GLIBCXX_DEBUG";
}

}  // namespace

std::optional<PluginDescriptor> PluginDescriptor::parse(const std::string& text)
{
	auto fields = String::split(text, "|");
	if (fields.empty() || fields[0] != magic)
		return std::nullopt;
	PluginDescriptor descriptor;
	for (size_t i = 1; i < fields.size(); ++i)
	{
		size_t equals = fields[i].find('=');
		if (equals == std::string::npos || equals == 0)
			return std::nullopt;
		descriptor.m_fields[fields[i].substr(0, equals)] = fields[i].substr(equals + 1);
	}
	return descriptor;
}

std::string PluginDescriptor::value(const std::string& key) const
{
	auto it = m_fields.find(key);
	return it == m_fields.end() ? std::string() : it->second;
}

std::string PluginDescriptor::incompatibilityWith(const std::string& hostVersion) const
{
	if (!has("hostversion"))
		return "the descriptor names no host version";
	if (majorMinor(value("hostversion")) != majorMinor(hostVersion))
		return "built for host version " + value("hostversion") + ", this host is " + hostVersion;
	std::string flags = value("buildflags");
	if (!flags.empty())
		for (const auto& entry : String::split(flags, ","))
		{
			std::string name = String::split(entry, ":")[0];
			if (!isKnownBuildFlag(name))
				return "unknown build flag '" + name + "'";
		}
	return {};
}

}  // namespace Kestrova
