#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Source/Model/RobotChain.h"
#include "Source/Model/RobotEndEffector.h"
#include "Source/Model/RobotGroupState.h"
#include "Source/Model/RobotItemMap.h"
#include "Source/Model/RobotSegmentMap.h"

namespace Kestrova {
namespace Robotics {

/// A named set of segments (a planning group) with its optional named states and
/// end effectors. Assembled by its constructor, then shared as const and only read,
/// from any thread; insert and add are for assembly only.
class RobotGroup
{
public:
	using GroupMap = RobotItemMap<std::shared_ptr<const RobotGroup>>;
	using StateMap = RobotItemMap<std::shared_ptr<const RobotGroupState>>;
	using EndEffectorMap = RobotItemMap<std::shared_ptr<const RobotEndEffector>>;

	/// Subgroups are merged in (segments and end effectors, not states), then the
	/// segments of every chain, base to tip; names already present keep their segment.
	RobotGroup(std::string name, RobotSegmentMap segments, const std::vector<std::shared_ptr<const RobotChain>>& chains = {},
		const std::optional<GroupMap>& subgroups = std::nullopt, std::optional<StateMap> states = std::nullopt,
		std::optional<EndEffectorMap> endEffectors = std::nullopt);

	std::string name() const;
	RobotSegmentMap segments() const;
	std::optional<StateMap> states() const;
	std::optional<EndEffectorMap> endEffectors() const;
	/// The first segment in map order (the group's top segment); null when the group is empty.
	std::shared_ptr<const RobotSegment> root() const;

	/// Adds the segments whose names the group lacks.
	void insert(const RobotSegmentMap& segments);
	/// Adds the states whose names the group lacks; a group without states takes a copy of the map.
	void insert(const StateMap& states);
	/// Merges a subgroup's segments and end effectors (not its states).
	void add(const std::shared_ptr<const RobotGroup>& subgroup);

	/// The group as a chain from root() to its single endpoint; empty when the group
	/// is empty, branches or is not connected. A new chain on every call.
	std::optional<std::shared_ptr<const RobotChain>> asChain() const;

private:
	std::string m_name;
	RobotSegmentMap m_segments;
	std::optional<StateMap> m_states;
	std::optional<EndEffectorMap> m_endEffectors;
};

}  // namespace Robotics
}  // namespace Kestrova
