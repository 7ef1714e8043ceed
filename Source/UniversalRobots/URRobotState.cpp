/*
 * Wraps a common robot state as a UR state; both tool analog inputs keep their defaults, Current
 * with value 0.
 */
#include "Source/UniversalRobots/URRobotState.h"

namespace Kestrova {
namespace Robotics {

URRobotState::URRobotState(const RobotState& state)
	: RobotState(state)
{}

URRobotState::~URRobotState() = default;

}  // namespace Robotics
}  // namespace Kestrova
