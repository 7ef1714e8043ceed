#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Source/Model/RobotItemMap.h"
#include "Source/Model/RobotSegment.h"

namespace Kestrova {
namespace Robotics {

/// The segments of a tree or a group, keyed by name, in the order of the comparer
/// (the tree's pre-order). Filled while a tree or group is built, then only read.
class RobotSegmentMap : public RobotItemMap<std::shared_ptr<const RobotSegment>>
{
public:
	/// Selectors over map entries, set once when the library loads.
	static const std::function<std::shared_ptr<const RobotJoint>(const Entry&)> GetJoints;
	static const std::function<bool(const Entry&)> ActiveJoints;
	static const std::function<bool(const Entry&)> GetLeafs;

	explicit RobotSegmentMap(const RobotItemComparer& comparer);

	/// The joint of every segment in map order; with activeOnly only revolute and prismatic ones.
	std::vector<std::shared_ptr<const RobotJoint>> joints(bool activeOnly) const;
	/// The segments that are leaves of the whole tree, in map order.
	std::vector<std::shared_ptr<const RobotSegment>> leafs() const;
	/// The segments where this map ends: leaves of the tree, and segments none of
	/// whose children are in this map. A chain-shaped map has exactly one, its tip.
	std::vector<std::shared_ptr<const RobotSegment>> endpoints() const;
	/// This map less every name the other map holds; keeps this map's comparer.
	RobotSegmentMap subtraction(const RobotSegmentMap& other) const;
};

}  // namespace Robotics
}  // namespace Kestrova
