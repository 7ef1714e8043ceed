#pragma once

namespace Kestrova {
namespace Robotics {

class RobotState;

/// The root of every motion generator, whatever the type of its set-point.
/// Drivers and control interfaces keep the running motion's generator under
/// this type, initialise it once with the robot's current state and stop it
/// through it; they delete it through this base when the motion ends.
///
/// Threads: init runs on the thread that asks for the motion, before the
/// driver's control thread steps the generator; requestStop may come from any
/// thread while the control thread steps it.
class MotionGeneratorBase
{
public:
	virtual ~MotionGeneratorBase() = default;

	/// Plans the motion from the robot's state at the moment it starts; false
	/// when it cannot be planned (the motion must then not start).
	virtual bool init(const RobotState& current) = 0;
	/// Asks the motion to come to its own end; false when the request was ignored.
	virtual bool requestStop() = 0;
};

}  // namespace Robotics
}  // namespace Kestrova
