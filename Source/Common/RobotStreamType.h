#pragma once

namespace Kestrova {
namespace Robotics {

/// The kinds of robot stream a blueprint can make.
enum class RobotStreamType : int
{
	Simulated = 0,
	State = 1,
	Control = 2
};

}  // namespace Robotics
}  // namespace Kestrova
