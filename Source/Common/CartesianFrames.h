#pragma once

#include <optional>

#include "Source/Common/CartesianQuantities.h"

namespace Kestrova {
namespace Robotics {

/// The poses that a robot reports itself, in its base frame (millimetres).
struct CartesianFrames
{
	std::optional<CartesianQuantities> flange;
	/// For the model's own flange-to-effector transform; an instance's override is
	/// applied by the robot state, not here.
	std::optional<CartesianQuantities> effector;
};

}  // namespace Robotics
}  // namespace Kestrova
