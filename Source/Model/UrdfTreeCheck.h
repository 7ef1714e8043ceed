#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace Kestrova {
namespace Robotics {

/// Deepest element nesting that a URDF text may have. TinyXML, which the URDF
/// parser reads with, takes one level of the thread's stack per level of nesting,
/// so a crafted text could exhaust it; real descriptions nest a handful of levels.
/// The same bound as the SRDF parser's XML reader.
constexpr size_t maxUrdfElementDepth = 100;

/// True when the elements of the text may nest deeper than maxUrdfElementDepth.
/// Reads tags the way TinyXML does and errs on the side of deeper: a text that
/// passes cannot take TinyXML deeper.
bool urdfElementsNestTooDeep(const std::string& urdfText);

/// Why the joints of a URDF text do not form a tree (a link that is the child of
/// two joints, or a loop of joints); empty when they do, or when the text is no
/// URDF at all (the URDF parser reports that itself).
/// The URDF parser does not refuse such documents before linking their links into
/// a cycle of shared pointers, which it then never releases, so they are refused
/// before it sees them. Reads the text with TinyXML: only for texts that passed
/// urdfElementsNestTooDeep.
std::optional<std::string> urdfJointStructureProblem(const std::string& urdfText);

}  // namespace Robotics
}  // namespace Kestrova
