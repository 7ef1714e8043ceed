/*
 * Builds the UR location's two parameters: "ip", labelled for the user, and "urType", marked
 * read-only. Copying goes through the values, so each copy has its own parameters registered on
 * itself.
 */
#include "Source/UniversalRobots/URRobotLocation.h"

namespace Kestrova {
namespace Robotics {

URRobotLocation::URRobotLocation(const std::string& address, const std::string& robotType)
	: ip(this, "ip", address)
	, urType(this, "urType", robotType)
{
	ip.setLabel("Robot IP address");
	urType.setAttribute("read-only", "true");
}

URRobotLocation::URRobotLocation(const URRobotLocation& other)
	: URRobotLocation(other.ip.value(), other.urType.value())
{}

URRobotLocation& URRobotLocation::operator=(const URRobotLocation& other)
{
	if (this != &other)
	{
		// Only values are assigned; labels and attributes stay as this object's constructor set
		// them.
		ip.setValue(other.ip.value());
		urType.setValue(other.urType.value());
	}
	return *this;
}

URRobotLocation::~URRobotLocation() = default;

}  // namespace Robotics
}  // namespace Kestrova
