#include "Support/srdf/SubgroupResolver.h"

#include <utility>

#include <console_bridge/console.h>

namespace srdf {

SubgroupResolver::SubgroupResolver(std::vector<Model::Group> groups)
	: groups_(std::move(groups))
	, marks_(groups_.size(), Mark::Unvisited)
{
	for (size_t group = 0; group < groups_.size(); ++group)
		indexByName_.emplace(groups_[group].name_, group);
	for (size_t group = 0; group < groups_.size(); ++group)
	{
		if (marks_[group] == Mark::Unvisited)
			resolveFrom(group);
	}
}

std::vector<Model::Group> SubgroupResolver::keptGroups() const
{
	std::vector<Model::Group> kept;
	for (size_t group = 0; group < groups_.size(); ++group)
	{
		if (marks_[group] == Mark::Kept)
			kept.push_back(groups_[group]);
	}
	return kept;
}

void SubgroupResolver::resolveFrom(size_t root)
{
	// Depth-first walk; each path entry is a group and the position of the next
	// subgroup to look at. A subgroup that is still on the path closes a cycle.
	std::vector<std::pair<size_t, size_t>> path{{root, 0}};
	marks_[root] = Mark::OnPath;
	while (!path.empty())
	{
		const size_t group = path.back().first;
		const std::vector<std::string>& subgroups = groups_[group].subgroups_;
		if (marks_[group] == Mark::Dropped || path.back().second == subgroups.size())
		{
			if (marks_[group] == Mark::OnPath)
				marks_[group] = Mark::Kept;
			path.pop_back();
			if (!path.empty() && marks_[group] == Mark::Dropped && marks_[path.back().first] != Mark::Dropped)
				drop(path.back().first, "its subgroup '" + groups_[group].name_ + "' is dropped");
			continue;
		}
		const std::string& subgroup = subgroups[path.back().second++];
		const auto found = indexByName_.find(subgroup);
		if (found == indexByName_.end())
		{
			drop(group, "it names the unknown subgroup '" + subgroup + "'");
			continue;
		}
		const size_t child = found->second;
		switch (marks_[child])
		{
			case Mark::OnPath: drop(group, "its subgroup '" + subgroup + "' leads back to it (subgroup cycle)"); break;
			case Mark::Dropped: drop(group, "its subgroup '" + subgroup + "' is dropped"); break;
			case Mark::Kept: break;
			case Mark::Unvisited:
				marks_[child] = Mark::OnPath;
				path.emplace_back(child, 0);
				break;
		}
	}
}

void SubgroupResolver::drop(size_t group, const std::string& reason)
{
	marks_[group] = Mark::Dropped;
	const std::string text = "SRDF group '" + groups_[group].name_ + "' is dropped: " + reason;
	CONSOLE_BRIDGE_logWarn("%s", text.c_str());
}

}  // namespace srdf
