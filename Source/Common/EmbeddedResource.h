#pragma once

#include <cstddef>

namespace Kestrova {
namespace Robotics {

/// One file compiled into the library as a single zstd frame in read-only data.
/// The table below is generated at build time (tools/ResourceEmbedder) and is
/// constant-initialised, so static initialisers of other files may read it.
struct EmbeddedResource
{
	/// Resource name, e.g. "Robots/franka/franka_description/urdf/panda_arm.urdf".
	const char* name;
	const unsigned char* data;
	size_t size;
};

extern const EmbeddedResource embeddedResources[];
extern const size_t embeddedResourceCount;

}  // namespace Robotics
}  // namespace Kestrova
