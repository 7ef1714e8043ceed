#pragma once

#include <optional>

#include "Source/Common/CartesianQuantities.h"

namespace Kestrova {
namespace Robotics {

/// The poses that a robot reports itself, in its base frame (millimetres).
struct CartesianFrames
{
	std::optional<CartesianQuantities> flange;
	/// The effector the driver works with: the flange followed by the instance's
	/// override when one is set, else by the model's nominal flange-to-effector
	/// transform. The robot state takes it as it stands.
	std::optional<CartesianQuantities> effector;
};

}  // namespace Robotics
}  // namespace Kestrova
