#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Source/Model/RobotSegment.h"

namespace Kestrova {
namespace Robotics {

/// An unbranched run of segments from a base (first) to a tip (last), each the
/// parent of the next. The base's own joint belongs to the chain. Immutable,
/// shared as a pointer to const.
class RobotChain
{
public:
	explicit RobotChain(const std::vector<std::shared_ptr<const RobotSegment>>& segments);

	std::vector<std::shared_ptr<const RobotSegment>> segments() const;
	/// (base, tip); null pointers for an empty chain.
	std::pair<std::shared_ptr<const RobotSegment>, std::shared_ptr<const RobotSegment>> bounds() const;
	/// Names of (base, tip), which identify the chain; empty names for an empty chain.
	std::pair<std::string, std::string> boundsNames() const;
	/// Position from the base (0) of the first segment of that exact name; -1 when none.
	int indexOfSegment(const std::string& name) const;
	/// Joints in chain order, base first; with skipFixed only the degrees of freedom.
	std::vector<std::shared_ptr<const RobotJoint>> joints(bool skipFixed) const;

private:
	std::vector<std::shared_ptr<const RobotSegment>> m_segments;
};

}  // namespace Robotics
}  // namespace Kestrova
