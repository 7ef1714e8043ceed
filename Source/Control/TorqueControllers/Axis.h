#pragma once

namespace Kestrova {
namespace Robotics {

/// A Cartesian axis, stored by parameters as its integer.
enum class Axis : int
{
	X = 0,
	Y = 1,
	Z = 2
};

}  // namespace Robotics
}  // namespace Kestrova
