#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "Host/Core/Expected.h"
#include "Host/Geometry/Mesh.h"

namespace Kestrova {

class Progress;

/// The host's mesh readers and writers.
///
/// Own readers: PLY (ASCII, binary little and big endian; per-vertex normals,
/// colours and texture coordinates; face lists of any count and index type),
/// STL (ASCII and binary, with the per-facet colour that VisCAM/SolidView store
/// in the attribute bytes), OBJ (v/vt/vn, "v x y z r g b" colours, negative
/// indices) and OFF ([ST][C][N]OFF, per-face colours). Polygons become triangle
/// fans. 3MF goes through assimp. VTK, SURF and GRID are not read.
///
/// Malformed input gives an error and no mesh, never a partial one: counts that
/// the data cannot hold (refused before anything is allocated for them),
/// truncated data, indices out of range, non-finite numbers, files without any
/// triangle. Nothing is allocated beyond a small multiple of the input's size.
///
/// Every function may run on several threads at once (no shared state).
namespace MeshIO {

/// A mesh, or what is wrong with the input.
using ReadResult = Utils::Expected<std::unique_ptr<Mesh>, std::string>;

struct ReadOptions
{
	bool colors = true;
	bool normals = true;
	bool textureCoordinates = true;
	/// Polygons with more than three corners become triangle fans; when false they are an error.
	bool triangulate = true;
	/// STL: facet corners at the same position become one vertex.
	bool mergeVertices = true;
};

ReadResult readPLY(std::istream& in, const ReadOptions& options = {}, std::string* textureFile = nullptr);
ReadResult readSTL(std::istream& in, const ReadOptions& options = {});
ReadResult readOBJ(std::istream& in, const ReadOptions& options = {});
ReadResult readOFF(std::istream& in, const ReadOptions& options = {});
ReadResult read3MF(std::istream& in);
/// Reads with the reader for the (case-insensitive) extension, without the dot.
ReadResult read(std::istream& in, const std::string& extension, const ReadOptions& options = {});
/// Reads a file with the reader for its extension; the mesh's file name is the path.
ReadResult readFile(const std::string& path, const ReadOptions& options = {});

/// Writes the mesh as PLY (double positions; float normals, colours and texture
/// coordinates; int triangles); binary is little endian. False when the stream fails.
bool writePLY(std::ostream& out, const Mesh& mesh, bool binary = true);

// The host's classic entry points: an owned mesh, or null with the reason
// logged at level 4 in category "MeshIO". The progress may be null; reading is
// not reported.

/// Reads a file by its extension (stl, off, ply, obj, 3mf).
Mesh* load(const std::string& path, Progress* progress, bool ignoreColors, bool ignoreNormals, bool ignoreTextureCoordinates,
	bool separateStlFacets);
/// `ignoreColors` drops "v x y z r g b" colours; `triangulate` as in ReadOptions.
Mesh* loadFromOBJ(std::istream& in, const std::string& fileName, Progress* progress, bool ignoreColors, bool triangulate);
/// `textureFile` receives the texture named in the header ("comment TextureFile"), or "".
Mesh* loadFromPLY(std::istream& in, std::string& textureFile, Progress* progress, bool readColors, bool readNormals,
	bool readTextureCoordinates, bool triangulate);
Mesh* loadFromSTL(std::istream& in, bool mergeVertices);
Mesh* loadFromOFF(std::istream& in, bool ignoreColors);
Mesh* loadFrom3MF(std::istream& in);
/// Not read by this host: always null, with the reason logged.
Mesh* loadFromSURF(std::istream& in);
Mesh* loadFromGRID(std::istream& in);
Mesh* loadFromVTK(std::istream& in);

}  // namespace MeshIO
}  // namespace Kestrova
