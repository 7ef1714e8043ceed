#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "Support/srdf/Model.h"

namespace srdf {

/// Keeps the groups whose subgroups all resolve, without a cycle, to groups that
/// are kept themselves. A group is dropped when it names an unknown subgroup, when
/// one of its subgroups leads back to it, or when it names a dropped group; each
/// drop is reported as a console_bridge warning with the reason.
///
/// The walk is iterative, so deep subgroup nesting cannot exhaust the stack.
class SubgroupResolver
{
public:
	/// Group names must be unique.
	explicit SubgroupResolver(std::vector<Model::Group> groups);

	/// The kept groups, in their original order.
	std::vector<Model::Group> keptGroups() const;

private:
	enum class Mark
	{
		Unvisited,
		OnPath,
		Kept,
		Dropped
	};

	void resolveFrom(size_t root);
	void drop(size_t group, const std::string& reason);

	std::vector<Model::Group> m_groups;
	std::unordered_map<std::string, size_t> m_indexByName;
	std::vector<Mark> m_marks;
};

}  // namespace srdf
