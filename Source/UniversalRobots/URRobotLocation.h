#pragma once

#include <string>

#include "Host/Config/Parameter.h"
#include "Source/Runtime/RobotLocation.h"

namespace Kestrova {
namespace Robotics {

/// Where a Universal Robots arm is reached ("ip", address or host name of its
/// controller) and which UR type it is ("urType", read-only for the user). Copies
/// carry both values. Used on one thread at a time.
class URRobotLocation : public RobotLocation
{
public:
	URRobotLocation(const std::string& address, const std::string& robotType);
	URRobotLocation(const URRobotLocation& other);
	URRobotLocation& operator=(const URRobotLocation& other);
	~URRobotLocation() override;

	Parameter<std::string> ip;
	Parameter<std::string> urType;
};

}  // namespace Robotics
}  // namespace Kestrova
