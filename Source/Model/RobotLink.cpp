/*
 * Holds a link name and copies of the shared pointers to its direct child segments; children()
 * returns another copy of that vector.
 */
#include "Source/Model/RobotLink.h"

namespace Kestrova {
namespace Robotics {

RobotLink::RobotLink(std::string name, const std::vector<std::shared_ptr<const RobotSegment>>& children)
	: m_name(std::move(name))
	, m_children(children)
{}

std::string RobotLink::name() const
{
	return m_name;
}

std::vector<std::shared_ptr<const RobotSegment>> RobotLink::children() const
{
	return m_children;
}

}  // namespace Robotics
}  // namespace Kestrova
