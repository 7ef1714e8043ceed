/*
 * Decides which SRDF groups survive subgroup resolution, using an iterative depth-first walk over
 * the subgroup graph. The constructor indexes groups by name and starts a walk from each group not
 * yet visited. The marks are shared across walks, so a group resolved in an earlier walk is never
 * walked again, and every group ends Kept or Dropped. keptGroups then filters by mark in the
 * original order.
 */
#include "Support/srdf/SubgroupResolver.h"

#include <utility>

#include <console_bridge/console.h>

namespace srdf {

SubgroupResolver::SubgroupResolver(std::vector<Model::Group> groups)
	: m_groups(std::move(groups))
	, m_marks(m_groups.size(), Mark::Unvisited)
{
	// With a duplicate name, emplace keeps the first index, so every subgroup reference goes to
	// the earliest group of that name.
	for (size_t group = 0; group < m_groups.size(); ++group)
		m_indexByName.emplace(m_groups[group].name_, group);
	for (size_t group = 0; group < m_groups.size(); ++group)
	{
		if (m_marks[group] == Mark::Unvisited)
			resolveFrom(group);
	}
}

std::vector<Model::Group> SubgroupResolver::keptGroups() const
{
	std::vector<Model::Group> kept;
	for (size_t group = 0; group < m_groups.size(); ++group)
	{
		if (m_marks[group] == Mark::Kept)
			kept.push_back(m_groups[group]);
	}
	return kept;
}

void SubgroupResolver::resolveFrom(size_t root)
{
	// Depth-first walk; each path entry is a group and the position of the next
	// subgroup to look at. A subgroup that is still on the path closes a cycle.
	std::vector<std::pair<size_t, size_t>> path{{root, 0}};
	m_marks[root] = Mark::OnPath;
	while (!path.empty())
	{
		const size_t group = path.back().first;
		const std::vector<std::string>& subgroups = m_groups[group].subgroups_;
		// A group is finished once it is dropped or all its subgroups have been looked at; a
		// dropped group stops looking at the rest of its subgroups.
		if (m_marks[group] == Mark::Dropped || path.back().second == subgroups.size())
		{
			if (m_marks[group] == Mark::OnPath)
				m_marks[group] = Mark::Kept;
			path.pop_back();
			// Drops travel up one level per pop: each parent still on the path is dropped as its
			// child is popped. Example: A names B, B names the unknown X; B is dropped, and
			// popping B drops A.
			if (!path.empty() && m_marks[group] == Mark::Dropped && m_marks[path.back().first] != Mark::Dropped)
				drop(path.back().first, "its subgroup '" + m_groups[group].name_ + "' is dropped");
			continue;
		}
		const std::string& subgroup = subgroups[path.back().second++];
		const auto found = m_indexByName.find(subgroup);
		if (found == m_indexByName.end())
		{
			drop(group, "it names the unknown subgroup '" + subgroup + "'");
			continue;
		}
		const size_t child = found->second;
		switch (m_marks[child])
		{
			// OnPath means the child is an ancestor on the current path, so this reference closes
			// a cycle; only the group closing it is dropped here, the others follow as the path
			// unwinds.
			case Mark::OnPath: drop(group, "its subgroup '" + subgroup + "' leads back to it (subgroup cycle)"); break;
			case Mark::Dropped: drop(group, "its subgroup '" + subgroup + "' is dropped"); break;
			// Already resolved in this or an earlier walk; nothing more to do.
			case Mark::Kept: break;
			case Mark::Unvisited:
				m_marks[child] = Mark::OnPath;
				path.emplace_back(child, 0);
				break;
		}
	}
}

void SubgroupResolver::drop(size_t group, const std::string& reason)
{
	m_marks[group] = Mark::Dropped;
	const std::string text = "SRDF group '" + m_groups[group].name_ + "' is dropped: " + reason;
	CONSOLE_BRIDGE_logWarn("%s", text.c_str());
}

}  // namespace srdf
