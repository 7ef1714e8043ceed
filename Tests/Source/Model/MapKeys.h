#pragma once

#include <string>
#include <vector>

namespace Kestrova {
namespace Testing {

/// The keys of a map, in its order.
template <typename Map>
std::vector<std::string> keysOf(const Map& map)
{
	std::vector<std::string> names;
	for (const auto& entry : map)
		names.push_back(entry.first);
	return names;
}

}  // namespace Testing
}  // namespace Kestrova
