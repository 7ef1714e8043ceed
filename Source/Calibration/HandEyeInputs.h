#pragma once

#include "Host/Data/DataList.h"
#include "Host/Data/TrackingStream.h"

namespace Kestrova {

class LiveHandEyeAlgorithmBase;

namespace Robotics {

class RobotTrackingStream;

/// The robot tracking stream and the other tracking stream of a selection of
/// exactly two tracking streams (kind 9), one of them a robot's; nulls when the
/// selection is anything else. With two robot streams the first is the robot.
struct HandEyeInputs
{
	RobotTrackingStream* robot = nullptr;
	TrackingStream* other = nullptr;

	static HandEyeInputs from(const DataList& data);
	/// Presets a host live hand-eye algorithm for a robot: the calibration
	/// method Horaud (2) and the robot stream's first instrument, its flange (0).
	static void presetForRobot(LiveHandEyeAlgorithmBase& algorithm);
};

}  // namespace Robotics
}  // namespace Kestrova
