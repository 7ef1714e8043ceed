/*
 * Gives the robot, robot US, keyboard and joystick tracking streams their creation names by
 * specialising StreamCreationName, then names the generic stream-creation algorithm instantiated
 * for each. The robot streams use CreateStreamAlgorithm, and the keyboard and joystick streams use
 * CreateStreamIoAlgorithm. The boolean arguments go to those templates as they stand, and the two
 * Io aliases differ only in the last one.
 */
#pragma once

#include "Source/FrontEnd/CreateStreamAlgorithm.h"
#include "Source/Tracking/JoystickTrackingStream.h"
#include "Source/Tracking/Keyboard/KeyboardTrackingStream.h"
#include "Source/Tracking/RobotTrackingStream.h"
#include "Source/Tracking/RobotUSTrackingStream.h"

namespace Kestrova {

template <>
struct StreamCreationName<Robotics::RobotTrackingStream>
{
	static constexpr const char* value = "Robot Tracking Stream";
};

template <>
struct StreamCreationName<Robotics::RobotUSTrackingStream>
{
	static constexpr const char* value = "Robot US Tracking Stream";
};

template <>
struct StreamCreationName<Robotics::KeyboardTrackingStream>
{
	static constexpr const char* value = "Keyboard Tracking Stream";
};

template <>
struct StreamCreationName<Robotics::JoystickTrackingStream>
{
	static constexpr const char* value = "Joystick Tracking Stream";
};

namespace Robotics {

using CreateRobotTrackingStreamAlgorithm = CreateStreamAlgorithm<RobotTrackingStream, true, true, true>;
using CreateRobotUSTrackingStreamAlgorithm = CreateStreamAlgorithm<RobotUSTrackingStream, true, true, true>;
using CreateKeyboardTrackingStreamAlgorithm = CreateStreamIoAlgorithm<KeyboardTrackingStream, true, false>;
using CreateJoystickTrackingStreamAlgorithm = CreateStreamIoAlgorithm<JoystickTrackingStream, true, true>;

}  // namespace Robotics
}  // namespace Kestrova
