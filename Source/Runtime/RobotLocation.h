#pragma once

#include "Host/Config/Configurable.h"

namespace Kestrova {
namespace Robotics {

/// Where a robot is reached. The base declares no parameters; the locations of
/// the robot families add their own (such as the robot's network address), which
/// the host's configure and configuration read and write. A runner owns exactly
/// one location and deletes it through this base.
class RobotLocation : public Configurable
{};

}  // namespace Robotics
}  // namespace Kestrova
