/*
 * Holds an SRDF group state: its name, its group and joint values keyed by joint name; the
 * constructor copies the map and each accessor returns a copy.
 */
#include "Source/Model/RobotGroupState.h"

namespace Kestrova {
namespace Robotics {

RobotGroupState::RobotGroupState(std::string name, std::string group, const JointValues& jointPos)
	: m_name(std::move(name))
	, m_group(std::move(group))
	, m_jointPos(jointPos)
{}

std::string RobotGroupState::name() const
{
	return m_name;
}

std::string RobotGroupState::group() const
{
	return m_group;
}

RobotGroupState::JointValues RobotGroupState::jointPos() const
{
	return m_jointPos;
}

}  // namespace Robotics
}  // namespace Kestrova
