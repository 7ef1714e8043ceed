/*
 * Queries over a segment map built from three shared selectors: the joint extractor and the
 * active-joint and leaf filters feed the base map's items and filteredTransform, while subtraction
 * copies the map and then erases every name the other map also holds.
 */
#include "Source/Model/RobotSegmentMap.h"

#include <algorithm>

namespace Kestrova {
namespace Robotics {

const std::function<std::shared_ptr<const RobotJoint>(const RobotSegmentMap::Entry&)> RobotSegmentMap::GetJoints =
	[](const Entry& entry) { return entry.second->joint(); };
const std::function<bool(const RobotSegmentMap::Entry&)> RobotSegmentMap::ActiveJoints = [](const Entry& entry) {
	return entry.second->joint()->isActive();
};
const std::function<bool(const RobotSegmentMap::Entry&)> RobotSegmentMap::GetLeafs = [](const Entry& entry) {
	return entry.second->isLeaf();
};

RobotSegmentMap::RobotSegmentMap(const RobotItemComparer& comparer)
	: RobotItemMap(comparer)
{}

std::vector<std::shared_ptr<const RobotJoint>> RobotSegmentMap::joints(bool activeOnly) const
{
	// Without activeOnly every entry passes, so the result has one joint per segment, fixed joints
	// included.
	const Filter all = [](const Entry&) { return true; };
	return filteredTransform<std::shared_ptr<const RobotJoint>>(activeOnly ? ActiveJoints : all, GetJoints);
}

std::vector<std::shared_ptr<const RobotSegment>> RobotSegmentMap::leafs() const
{
	return items(GetLeafs);
}

std::vector<std::shared_ptr<const RobotSegment>> RobotSegmentMap::endpoints() const
{
	return items([this](const Entry& entry) {
		if (GetLeafs(entry))
			return true;
		// A non-leaf segment still counts as an endpoint when no child's name is found in this
		// map; in a chain-shaped map only the tip has all its children outside.
		const auto children = entry.second->link().children();
		return std::none_of(children.begin(), children.end(), [this](const auto& child) { return find(child->name()) != end(); });
	});
}

RobotSegmentMap RobotSegmentMap::subtraction(const RobotSegmentMap& other) const
{
	RobotSegmentMap result(*this);
	for (const auto& entry : *this)
	{
		if (other.item(entry.first))
			result.erase(entry.first);
	}
	return result;
}

}  // namespace Robotics
}  // namespace Kestrova
