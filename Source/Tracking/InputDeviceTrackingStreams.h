#pragma once

// The streams the plug-in frame creates through its stream-creating
// algorithms, in one include: robot, ultrasound-probe, keyboard and joystick.
#include "Source/Tracking/JoystickTrackingStream.h"
#include "Source/Tracking/Keyboard/KeyboardTrackingStream.h"
#include "Source/Tracking/RobotTrackingStream.h"
#include "Source/Tracking/RobotUSTrackingStream.h"
