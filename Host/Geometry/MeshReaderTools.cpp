/*
 * Helpers shared by the readers: reading a stream to its end in 64 KiB chunks, error results
 * prefixed with the format name, the final check that turns collected arrays into a mesh, and
 * splitting a line into whitespace tokens.
 */
#include "Host/Geometry/MeshReaderTools.h"

namespace Kestrova {
namespace MeshIO {
namespace Detail {

std::string readRest(std::istream& in)
{
	std::string text;
	char chunk[65536];
	while (in)
	{
		in.read(chunk, sizeof(chunk));
		text.append(chunk, static_cast<size_t>(in.gcount()));
	}
	return text;
}

ReadResult failure(const std::string& format, const std::string& message)
{
	return Utils::makeUnexpected(format + ": " + message);
}

ReadResult MeshArrays::build(const std::string& format) const
{
	// Empty face lists fail here, so vertex-only input never reaches Mesh::createFromArrays.
	if (faces.empty())
		return failure(format, "the data holds no triangle");
	std::string error;
	auto mesh = Mesh::createFromArrays(
		vertices, normals, colors, textureCoordinates, faces, normalFaces, colorFaces, textureCoordinateFaces, &error);
	if (!mesh)
		return failure(format, error);
	return mesh;
}

std::vector<std::string_view> splitTokens(std::string_view line)
{
	std::vector<std::string_view> tokens;
	Tokenizer tokenizer(line);
	for (auto token = tokenizer.next(); !token.empty(); token = tokenizer.next())
		tokens.push_back(token);
	return tokens;
}

}  // namespace Detail
}  // namespace MeshIO
}  // namespace Kestrova
