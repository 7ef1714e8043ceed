/*
 * Routes mesh reading by extension to the format readers and adapts their results to the classic
 * pointer-returning entry points. readFile opens the path in binary mode, lets read pick the
 * reader, appends the path to any error and, on success, stores the path as the mesh's file name.
 * Each load function turns its flags into ReadOptions, calls one reader and hands the result to
 * logged. logged either passes ownership of the mesh to the caller or logs the error and returns
 * null. writePLY writes a header that matches the mesh's attributes, then one record per vertex
 * and one per triangle.
 */
#include "Host/Geometry/MeshIO.h"

#include <fstream>
#include <iomanip>
#include <sstream>

#include "Host/Core/Log.h"
#include "Host/Core/Path.h"
#include "Host/Core/StringUtils.h"
#include "Host/Geometry/MeshReaderTools.h"

namespace Kestrova {
namespace MeshIO {

namespace {

const std::string logCategory = "MeshIO";

// On success the unique_ptr releases its mesh, so the caller owns the returned pointer; on failure
// the message goes to the Error log and null comes back.
Mesh* logged(ReadResult result)
{
	if (!result)
	{
		Log::log(Log::Error, logCategory, "Could not read the mesh: " + result.error());
		return nullptr;
	}
	return std::move(result).value().release();
}

ReadResult unsupported(const std::string& format)
{
	// Detail::failure prefixes the format, giving e.g. "SURF: this host does not read SURF meshes;
	// ...".
	return Detail::failure(format, "this host does not read " + format + " meshes; convert the mesh to PLY, STL, OBJ or OFF");
}

}  // namespace

ReadResult read(std::istream& in, const std::string& extension, const ReadOptions& options)
{
	// Lowercasing makes "STL" and "Stl" reach readSTL; the extension carries no dot, so ".ply"
	// falls through to the error.
	const std::string lower = String::toLowerCopy(extension);
	if (lower == "ply")
		return readPLY(in, options);
	if (lower == "stl")
		return readSTL(in, options);
	if (lower == "obj")
		return readOBJ(in, options);
	if (lower == "off")
		return readOFF(in, options);
	if (lower == "3mf")
		return read3MF(in);
	return Utils::makeUnexpected(
		"no mesh reader for the extension \"" + extension + "\"; the readers take ply, stl, obj, off and 3mf");
}

ReadResult readFile(const std::string& path, const ReadOptions& options)
{
	std::ifstream in(path, std::ios::binary);
	if (!in)
		return Utils::makeUnexpected("cannot open the mesh file \"" + path + "\"");
	auto result = read(in, Filesystem::Path(path).extension(), options);
	if (!result)
		return Utils::makeUnexpected(result.error() + " (file \"" + path + "\")");
	result.value()->setFileName(path);
	return result;
}

bool writePLY(std::ostream& out, const Mesh& mesh, bool binary)
{
	// The properties declared here must stay in the order the loop below writes them: position,
	// normal, colour, texture coordinate.
	out << "ply\nformat " << (binary ? "binary_little_endian" : "ascii") << " 1.0\n";
	out << "element vertex " << mesh.numberOfVertices() << "\nproperty double x\nproperty double y\nproperty double z\n";
	if (mesh.hasNormals())
		out << "property float nx\nproperty float ny\nproperty float nz\n";
	if (mesh.hasColors())
		out << "property float red\nproperty float green\nproperty float blue\n";
	if (mesh.hasTextureCoordinates())
		out << "property float u\nproperty float v\n";
	out << "element face " << mesh.numberOfFaces() << "\nproperty list uchar int vertex_indices\nend_header\n";
	// Unary plus promotes uint8_t to int, so the text form prints the face size as 3 rather than
	// as a raw byte.
	auto put = [&](auto value) {
		if (binary)
			out.write(reinterpret_cast<const char*>(&value), sizeof(value));  // little-endian host
		else
			out << +value << ' ';
	};
	if (!binary)
		out << std::setprecision(17);
	for (size_t i = 0; i < mesh.numberOfVertices(); ++i)
	{
		for (int k = 0; k < 3; ++k)
			put(mesh.vertices()[i][k]);
		if (mesh.hasNormals())
			for (int k = 0; k < 3; ++k)
				put(static_cast<float>(mesh.normals()[i][k]));
		if (mesh.hasColors())
			for (int k = 0; k < 3; ++k)
				put(mesh.colors()[i][k]);
		if (mesh.hasTextureCoordinates())
			for (int k = 0; k < 2; ++k)
				put(mesh.textureCoordinates()[i][k]);
		if (!binary)
			out << '\n';
	}
	for (const auto& face : mesh.faces())
	{
		// Faces are always triangles here: a uchar 3 then three int32_t indices, matching
		// "property list uchar int".
		put(static_cast<uint8_t>(3));
		for (int k = 0; k < 3; ++k)
			put(static_cast<int32_t>(face[k]));
		if (!binary)
			out << '\n';
	}
	return static_cast<bool>(out);
}

Mesh* load(const std::string& path, Progress*, bool ignoreColors, bool ignoreNormals, bool ignoreTextureCoordinates,
	bool separateStlFacets)
{
	ReadOptions options;
	options.colors = !ignoreColors;
	options.normals = !ignoreNormals;
	options.textureCoordinates = !ignoreTextureCoordinates;
	options.mergeVertices = !separateStlFacets;
	return logged(readFile(path, options));
}

Mesh* loadFromOBJ(std::istream& in, const std::string& fileName, Progress*, bool ignoreColors, bool triangulate)
{
	ReadOptions options;
	options.colors = !ignoreColors;
	options.triangulate = triangulate;
	auto result = readOBJ(in, options);
	if (result)
		result.value()->setFileName(fileName);
	return logged(std::move(result));
}

Mesh* loadFromPLY(std::istream& in, std::string& textureFile, Progress*, bool readColors, bool readNormals,
	bool readTextureCoordinates, bool triangulate)
{
	ReadOptions options;
	options.colors = readColors;
	options.normals = readNormals;
	options.textureCoordinates = readTextureCoordinates;
	options.triangulate = triangulate;
	return logged(readPLY(in, options, &textureFile));
}

Mesh* loadFromSTL(std::istream& in, bool mergeVertices)
{
	ReadOptions options;
	options.mergeVertices = mergeVertices;
	return logged(readSTL(in, options));
}

Mesh* loadFromOFF(std::istream& in, bool ignoreColors)
{
	ReadOptions options;
	options.colors = !ignoreColors;
	return logged(readOFF(in, options));
}

Mesh* loadFrom3MF(std::istream& in)
{
	return logged(read3MF(in));
}

Mesh* loadFromSURF(std::istream&)
{
	return logged(unsupported("SURF"));
}

Mesh* loadFromGRID(std::istream&)
{
	return logged(unsupported("GRID"));
}

Mesh* loadFromVTK(std::istream&)
{
	return logged(unsupported("VTK"));
}

}  // namespace MeshIO
}  // namespace Kestrova
