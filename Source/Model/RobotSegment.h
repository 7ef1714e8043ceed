#pragma once

#include <memory>
#include <string>

#include "Source/Model/RobotJoint.h"
#include "Source/Model/RobotLink.h"

namespace Kestrova {
namespace Robotics {

/// A link together with the joint that attaches it to its parent segment.
/// Shared as a pointer to const by the tree, its chains and its groups; immutable.
class RobotSegment
{
public:
	RobotSegment(RobotLink link, std::shared_ptr<const RobotJoint> joint);

	/// The link's name.
	std::string name() const;
	const RobotLink& link() const;
	const std::shared_ptr<const RobotJoint>& joint() const;
	/// The joint's parent segment name.
	std::string parent() const;
	/// No segment hangs below this one in the whole tree.
	bool isLeaf() const;

private:
	RobotLink m_link;
	std::shared_ptr<const RobotJoint> m_joint;
};

}  // namespace Robotics
}  // namespace Kestrova
