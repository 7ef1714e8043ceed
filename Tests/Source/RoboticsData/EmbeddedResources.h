#pragma once

#include <string>
#include <vector>

namespace Kestrova {
namespace Robotics {
namespace Testing {

inline const std::string pandaDirectory = "Robots/franka/franka_description/";
inline const std::string urDirectory = "Robots/universal_robot/ur_description/";
inline const std::vector<std::string> urArms = {"ur5", "ur5e", "ur10", "ur10e"};

/// The names the repository must hold, written out independently of the build's list.
std::vector<std::string> expectedResourceNames();
std::vector<std::string> expectedUrdfNames();
std::vector<std::string> expectedMeshNames();

/// The decompressed resource as text; fails the calling test when it is missing.
std::string readResource(const std::string& name);

}  // namespace Testing
}  // namespace Robotics
}  // namespace Kestrova
