#pragma once

#include <cstddef>
#include <string>

namespace Kestrova {

class Mesh;
class Progress;

/// Mesh readers for bytes in memory (resources without a file of their own).
///
/// Any thread; no shared state.
namespace RoboticsMeshIO {

/// Reads a mesh from the bytes with the host reader for the (case-insensitive)
/// extension of `fileName`: obj, ply, stl, surf, off, grid, 3mf, vtk. The flags
/// are handed to the PLY reader as "read colours", "read normals" and "read
/// texture coordinates" (the second to fourth); the first has no effect. Returns
/// an owned mesh, or null for a name without an extension, an extension no reader
/// takes, or bytes the reader refuses (which it logs).
Mesh* load(const char* data, size_t size, const std::string& fileName, Progress* progress, bool unused, bool readColors,
	bool readNormals, bool readTextureCoordinates);

}  // namespace RoboticsMeshIO
}  // namespace Kestrova
