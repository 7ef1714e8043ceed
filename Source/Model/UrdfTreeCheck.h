#pragma once

#include <optional>
#include <string>

namespace Kestrova {
namespace Robotics {

/// Why the joints of a URDF text do not form a tree (a link that is the child of
/// two joints, or a loop of joints); empty when they do, or when the text is no
/// URDF at all (the URDF parser reports that itself).
/// The URDF parser does not refuse such documents before linking their links into
/// a cycle of shared pointers, which it then never releases, so they are refused
/// before it sees them.
std::optional<std::string> urdfJointStructureProblem(const std::string& urdfText);

}  // namespace Robotics
}  // namespace Kestrova
