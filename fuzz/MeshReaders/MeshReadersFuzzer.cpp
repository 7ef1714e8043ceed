#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Host/Core/ByteBufferStream.h"
#include "Host/Geometry/KestrovaFile.h"
#include "Host/Geometry/MeshIO.h"

using namespace Kestrova;

namespace {

// What every consumer of a mesh relies on: indices in range, finite numbers,
// attributes either absent or one per vertex, unit (or zero) normals, colours in 0..1.
void checkMesh(const Mesh& mesh)
{
	const size_t vertices = mesh.numberOfVertices();
	if (mesh.faces().empty())
		std::abort();
	for (const auto& face : mesh.faces())
		for (int c = 0; c < 3; ++c)
			if (face[c] < 0 || static_cast<size_t>(face[c]) >= vertices)
				std::abort();
	for (const auto& vertex : mesh.vertices())
		if (!vertex.allFinite())
			std::abort();
	if ((mesh.hasNormals() && mesh.normals().size() != vertices) || (mesh.hasColors() && mesh.colors().size() != vertices) ||
		(mesh.hasTextureCoordinates() && mesh.textureCoordinates().size() != vertices))
		std::abort();
	for (const auto& normal : mesh.normals())
		if (!normal.allFinite() || (normal.norm() != 0 && std::abs(normal.norm() - 1) > 1e-6))
			std::abort();
	for (const auto& color : mesh.colors())
		if (!color.allFinite() || color.minCoeff() < 0 || color.maxCoeff() > 1)
			std::abort();
}

}  // namespace

// The first byte picks the reader (PLY, STL, OBJ, OFF, data file); the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 1)
		return 0;
	const int reader = data[0] % 5;
	const ByteBufferView bytes(data + 1, size - 1);
	if (reader == 4)
	{
		std::vector<char> content(data + 1, data + size);
		KestrovaFile file(content);
		if (auto list = file.load(-1))
			for (const auto& mesh : list->extractAll<Mesh>())
				checkMesh(*mesh);
		else if (file.error().empty())
			std::abort();
		return 0;
	}
	static const char* const extensions[] = {"ply", "stl", "obj", "off"};
	ByteBufferStream stream(bytes);
	const auto result = MeshIO::read(stream, extensions[reader]);
	if (result)
		checkMesh(*result.value());
	else if (result.error().empty())
		std::abort();
	return 0;
}
