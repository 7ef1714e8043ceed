/*
 * Holds an SRDF end effector's name, group and flange, moved in from by-value constructor
 * arguments; each accessor returns a copy of its string.
 */
#include "Source/Model/RobotEndEffector.h"

namespace Kestrova {
namespace Robotics {

RobotEndEffector::RobotEndEffector(std::string name, std::string group, std::string flange)
	: m_name(std::move(name))
	, m_group(std::move(group))
	, m_flange(std::move(flange))
{}

std::string RobotEndEffector::name() const
{
	return m_name;
}

std::string RobotEndEffector::group() const
{
	return m_group;
}

std::string RobotEndEffector::flange() const
{
	return m_flange;
}

}  // namespace Robotics
}  // namespace Kestrova
