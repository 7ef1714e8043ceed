/*
 * Picks a host mesh reader from the lower-cased text after the last dot of the file name and hands
 * it a stream over the caller's bytes; "Arm.Link.STL" goes to the STL reader.
 */
#include "Source/Visualization/RoboticsMeshIO.h"

#include "Host/Core/ByteBufferStream.h"
#include "Host/Core/StringUtils.h"
#include "Host/Geometry/MeshIO.h"

namespace Kestrova {
namespace RoboticsMeshIO {

Mesh* load(const char* data, size_t size, const std::string& fileName, Progress* progress, bool /*unused*/, bool readColors,
	bool readNormals, bool readTextureCoordinates)
{
	const size_t dot = fileName.rfind('.');
	// A name ending in a dot gives an empty extension and also ends at the final null.
	if (fileName.empty() || dot == std::string::npos)
		return nullptr;
	const std::string extension = String::toLowerCopy(fileName.substr(dot + 1));
	ByteBufferStream stream(ByteBufferView(data, size));
	if (extension == "obj")
		return MeshIO::loadFromOBJ(stream, fileName, progress, false, true);
	if (extension == "ply")
	{
		// Any texture file name the PLY reader reports here is not passed back to the caller.
		std::string textureFile;
		return MeshIO::loadFromPLY(stream, textureFile, nullptr, readColors, readNormals, readTextureCoordinates, true);
	}
	if (extension == "stl")
		return MeshIO::loadFromSTL(stream, true);
	if (extension == "surf")
		return MeshIO::loadFromSURF(stream);
	if (extension == "off")
		return MeshIO::loadFromOFF(stream, false);
	if (extension == "grid")
		return MeshIO::loadFromGRID(stream);
	if (extension == "3mf")
		return MeshIO::loadFrom3MF(stream);
	if (extension == "vtk")
		return MeshIO::loadFromVTK(stream);
	// No reader matched the extension.
	return nullptr;
}

}  // namespace RoboticsMeshIO
}  // namespace Kestrova
