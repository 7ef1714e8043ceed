#pragma once

#include <string>

namespace Kestrova {
namespace Robotics {

/// An end effector of a group (SRDF end effector): its name, the group whose end
/// effector it is, and the flange, the segment it is attached to.
class RobotEndEffector
{
public:
	RobotEndEffector(std::string name, std::string group, std::string flange);

	std::string name() const;
	std::string group() const;
	std::string flange() const;

private:
	std::string m_name;
	std::string m_group;
	std::string m_flange;
};

}  // namespace Robotics
}  // namespace Kestrova
