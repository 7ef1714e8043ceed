#pragma once

#include <string>

#include "Host/Data/Stream.h"

namespace Kestrova {
namespace Robotics {

/// The host stream that every robot driver is: it publishes the robot's states.
class RobotStateStream : public Stream
{
public:
	using Stream::Stream;

	/// The robot type name under which the stream's blueprint is registered.
	virtual std::string robotType() const = 0;
};

}  // namespace Robotics
}  // namespace Kestrova
