#pragma once

#include <string>

namespace Kestrova {
namespace Robotics {

/// The endpoint name under which goal editors offer the tool centre point (the
/// effector placed by the instance's flange_T_effector) beside the links of the
/// active group. Each including source file holds its own read-only copy.
const std::string TCP_KESTROVA = "TCP (Kestrova)";

}  // namespace Robotics
}  // namespace Kestrova
