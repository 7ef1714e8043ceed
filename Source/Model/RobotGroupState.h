#pragma once

#include <map>
#include <string>
#include <vector>

namespace Kestrova {
namespace Robotics {

/// A named joint configuration of a group (an SRDF group state). Values are kept
/// exactly as the description writes them: radians and metres, no scaling.
class RobotGroupState
{
public:
	using JointValues = std::map<std::string, std::vector<double>>;

	RobotGroupState(std::string name, std::string group, const JointValues& jointPos);

	std::string name() const;
	std::string group() const;
	JointValues jointPos() const;

private:
	std::string m_name;
	std::string m_group;
	JointValues m_jointPos;
};

}  // namespace Robotics
}  // namespace Kestrova
