#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Kestrova {
namespace Robotics {

class RobotSegment;

/// A named link with the segments hanging directly below it. Owning its child
/// segments, a link holds the whole sub-tree below it, so trees are built from the
/// leaves upwards. Immutable once built.
class RobotLink
{
public:
	RobotLink(std::string name, const std::vector<std::shared_ptr<const RobotSegment>>& children);

	std::string name() const;
	std::vector<std::shared_ptr<const RobotSegment>> children() const;

private:
	std::string m_name;
	std::vector<std::shared_ptr<const RobotSegment>> m_children;
};

}  // namespace Robotics
}  // namespace Kestrova
