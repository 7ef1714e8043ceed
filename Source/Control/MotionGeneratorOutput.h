#pragma once

namespace Kestrova {
namespace Robotics {

/// The result of one generator step. Drivers act on finished alone.
template <typename T>
struct MotionGeneratorOutput
{
	bool finished = false;
	/// The step could not compute a proper set-point; value then holds the
	/// current position (or is empty where the generator says so), never an invented one.
	bool error = false;
	T value;
};

}  // namespace Robotics
}  // namespace Kestrova
