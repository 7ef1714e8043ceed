#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Kestrova {
namespace Robotics {

/// True when the first name comes before the second.
using RobotItemComparer = std::function<bool(const std::string&, const std::string&)>;

/// A map from names to model items (shared pointers to const segments, groups,
/// group states or end effectors), ordered by the comparer it is made with rather
/// than alphabetically; copies keep the comparer. Lookups, inserts and erases all
/// go through that comparer. Inserting a name that is present keeps the stored item.
/// Filled while a model is built, then only read (concurrent reads are safe).
template <typename T>
class RobotItemMap : public std::map<std::string, T, RobotItemComparer>
{
public:
	using Base = std::map<std::string, T, RobotItemComparer>;
	using Entry = typename Base::value_type;
	using Filter = std::function<bool(const Entry&)>;

	explicit RobotItemMap(const RobotItemComparer& comparer)
		: Base(comparer)
	{}

	/// The item stored under the name, empty when there is none.
	std::optional<T> item(const std::string& name) const
	{
		const auto it = this->find(name);
		if (it == this->end())
			return std::nullopt;
		return it->second;
	}

	/// The items of the entries that pass the filter, in map order.
	std::vector<T> items(const Filter& filter) const
	{
		return filteredTransform<T>(filter, [](const Entry& entry) { return entry.second; });
	}

protected:
	template <typename R>
	std::vector<R> filteredTransform(const Filter& filter, const std::function<R(const Entry&)>& transform) const
	{
		std::vector<R> result;
		result.reserve(this->size());
		for (const auto& entry : *this)
		{
			if (filter(entry))
				result.push_back(transform(entry));
		}
		return result;
	}
};

}  // namespace Robotics
}  // namespace Kestrova
