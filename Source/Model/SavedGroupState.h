#pragma once

#include <map>
#include <string>
#include <vector>

namespace Kestrova {
namespace Robotics {

/// One SRDF group state as the robot model lists it. Values are as the SRDF writes
/// them: radians, and metres for prismatic joints.
struct SavedGroupState
{
	std::string name;
	std::string group;
	std::map<std::string, std::vector<double>> jointValues;
};

}  // namespace Robotics
}  // namespace Kestrova
