#pragma once

#include "Source/Tracking/IdleTrackingStream.h"

namespace Kestrova {
namespace Robotics {

/// A tracking stream driven by key presses.
class KeyboardTrackingStream : public IdleTrackingStream
{
public:
	explicit KeyboardTrackingStream(const std::string& name)
		: IdleTrackingStream(name)
	{
	}
};

/// A tracking stream driven by a game pad.
class JoystickTrackingStream : public IdleTrackingStream
{
public:
	explicit JoystickTrackingStream(const std::string& name)
		: IdleTrackingStream(name)
	{
	}
};

}  // namespace Robotics
}  // namespace Kestrova
