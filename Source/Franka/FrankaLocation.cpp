/*
 * Builds a Panda location from an address taken as given and labels its ip parameter for the
 * settings display.
 */
#include "Source/Franka/FrankaLocation.h"

namespace Kestrova {
namespace Robotics {

FrankaLocation::FrankaLocation(const std::string& address)
	: ip(this, "ip", address)
{
	ip.setLabel("Robot IP address");
}

}  // namespace Robotics
}  // namespace Kestrova
