#pragma once

#include <string>

#include "Host/Config/Parameter.h"
#include "Source/Runtime/RobotLocation.h"

namespace Kestrova {
namespace Robotics {

/// Where a Panda is reached: its network address ("ip"), taken as typed.
class FrankaLocation : public RobotLocation
{
public:
	explicit FrankaLocation(const std::string& ip);

	Parameter<std::string> ip;
};

}  // namespace Robotics
}  // namespace Kestrova
