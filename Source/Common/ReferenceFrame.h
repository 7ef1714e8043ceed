#pragma once

#include <map>
#include <string>

namespace Kestrova {
namespace Robotics {

/// The frames in which a robot's poses are given: the host's world, the robot
/// base (placed by world_T_base), the mounting flange of the last link and the
/// tool frame (flange_T_effector).
enum class ReferenceFrame : int
{
	World = 0,
	Base = 1,
	Flange = 2,
	Effector = 3
};

/// The frame names in enumerator order, as offered for choice in parameters.
/// Each including source file holds its own read-only copy.
const std::map<ReferenceFrame, std::string> ReferenceFrameNames = {
	{ReferenceFrame::World, "World"},
	{ReferenceFrame::Base, "Base"},
	{ReferenceFrame::Flange, "Flange"},
	{ReferenceFrame::Effector, "Effector"},
};

}  // namespace Robotics
}  // namespace Kestrova
