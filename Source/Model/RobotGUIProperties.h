#pragma once

#include "Host/Config/Configurable.h"
#include "Host/Config/Parameter.h"

namespace Kestrova {
namespace Robotics {

/// Sizes and placement of the interactive goal-pose manipulators, read by name
/// from a host Properties block (a model's "properties.xml"). Lengths in
/// millimetres.
///
/// A model configures its own object once while it is built and only reads it
/// afterwards; other objects belong to the one thread that uses them (usually the
/// GUI thread), like any Configurable.
class RobotGUIProperties : public Configurable
{
public:
	RobotGUIProperties() = default;

	/// Effector axis along which the manipulators are offset: 0 X, 1 Y, 2 Z; any
	/// other value gives no offset.
	Parameter<int> axis = {this, "axis", 2};
	/// Offset of the in-plane and translation manipulators along the axis.
	Parameter<int> transOffset = {this, "transOffset", 0};
	/// Axial offset of the translation manipulator's arrows.
	Parameter<int> transAxialOffset = {this, "transAxialOffset", 30};
	/// Offset of the rotation manipulator along the axis.
	Parameter<int> rotOffset = {this, "rotOffset", 0};
	/// Rotation-ring radius.
	Parameter<int> radius = {this, "radius", 30};
	/// Ring width: the ring about the axis spans radius to radius + radiusDelta,
	/// the two others radius - radiusDelta to radius.
	Parameter<int> radiusDelta = {this, "radiusDelta", 15};
};

}  // namespace Robotics
}  // namespace Kestrova
