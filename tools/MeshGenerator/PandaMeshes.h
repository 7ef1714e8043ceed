#pragma once

#include <string>

namespace Kestrova {
namespace Tools {

/// Writes the visual meshes of the Franka Emika Panda (link0.ply to link7.ply,
/// hand.ply, finger.ply) into directory, each in its link's frame; false when a
/// file cannot be written.
bool writePandaMeshes(const std::string& directory);

}  // namespace Tools
}  // namespace Kestrova
