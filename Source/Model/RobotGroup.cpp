/*
 * Assembles a planning group into one segment map plus optional state and end-effector maps, all
 * ordered by their maps' comparers. The given segments are moved in first, so they win over
 * same-named segments merged later from subgroups and chains; add and both insert overloads follow
 * the same keep-first rule.
 */
#include "Source/Model/RobotGroup.h"

namespace Kestrova {
namespace Robotics {

RobotGroup::RobotGroup(std::string name, RobotSegmentMap segments, const std::vector<std::shared_ptr<const RobotChain>>& chains,
	const std::optional<GroupMap>& subgroups, std::optional<StateMap> states, std::optional<EndEffectorMap> endEffectors)
	: m_name(std::move(name))
	, m_segments(std::move(segments))
	, m_states(std::move(states))
	, m_endEffectors(std::move(endEffectors))
{
	// Subgroups bring segments and end effectors only; their states are not copied.
	if (subgroups)
	{
		for (const auto& subgroup : *subgroups)
			add(subgroup.second);
	}
	for (const auto& chain : chains)
	{
		for (const auto& segment : chain->segments())
			m_segments.insert({segment->name(), segment});
	}
}

std::string RobotGroup::name() const
{
	return m_name;
}

RobotSegmentMap RobotGroup::segments() const
{
	return m_segments;
}

std::optional<RobotGroup::StateMap> RobotGroup::states() const
{
	return m_states;
}

std::optional<RobotGroup::EndEffectorMap> RobotGroup::endEffectors() const
{
	return m_endEffectors;
}

std::shared_ptr<const RobotSegment> RobotGroup::root() const
{
	// An empty map gives null rather than dereferencing begin().
	if (m_segments.empty())
		return nullptr;
	return m_segments.begin()->second;
}

void RobotGroup::insert(const RobotSegmentMap& segments)
{
	m_segments.insert(segments.begin(), segments.end());
}

void RobotGroup::insert(const StateMap& states)
{
	if (m_states)
		m_states->insert(states.begin(), states.end());
	else
		m_states = states;
}

void RobotGroup::add(const std::shared_ptr<const RobotGroup>& subgroup)
{
	insert(subgroup->m_segments);
	// A subgroup without end effectors leaves this group's own as they are.
	if (!subgroup->m_endEffectors)
		return;
	// A group with no end-effector map yet takes a copy of the subgroup's, comparer included.
	if (m_endEffectors)
		m_endEffectors->insert(subgroup->m_endEffectors->begin(), subgroup->m_endEffectors->end());
	else
		m_endEffectors = subgroup->m_endEffectors;
}

std::optional<std::shared_ptr<const RobotChain>> RobotGroup::asChain() const
{
	// Any endpoint count other than one gives no chain; otherwise every segment, in map order,
	// goes into a new chain.
	if (m_segments.endpoints().size() != 1)
		return std::nullopt;
	return std::make_shared<const RobotChain>(m_segments.items([](const auto&) { return true; }));
}

}  // namespace Robotics
}  // namespace Kestrova
