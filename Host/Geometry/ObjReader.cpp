// OBJ: "v", "vt", "vn" lines and "f" lines whose corners are v, v/vt, v//vn or
// v/vt/vn, indices counted from 1 (or from the end when negative).

#include <climits>

#include "Host/Geometry/MeshReaderTools.h"

namespace Kestrova {
namespace MeshIO {

namespace {

using Detail::failure;

const std::string format = "OBJ";

/// Resolves an OBJ index (1-based, or negative from the end) against `count`
/// entries read so far; -1 when it names none.
int resolve(std::string_view text, size_t count)
{
	long long index = 0;
	if (!Detail::parseInteger(text, index) || index == 0)
		return -1;
	if (index < 0)
		index += static_cast<long long>(count);
	else
		index -= 1;
	return index >= 0 && index < static_cast<long long>(count) && index <= INT_MAX ? static_cast<int>(index) : -1;
}

}  // namespace

ReadResult readOBJ(std::istream& in, const ReadOptions& options)
{
	const std::string data = Detail::readRest(in);
	Detail::Tokenizer lines(data);
	Detail::MeshArrays arrays;
	std::vector<Eigen::Vector3f> colors;
	bool everyVertexColored = true;
	bool everyCornerHasNormal = true;
	bool everyCornerHasTextureCoordinate = true;
	std::vector<int> corners, normalCorners, textureCorners;
	std::string_view line;
	while (lines.nextLine(line))
	{
		const auto tokens = Detail::splitTokens(line);
		if (tokens.empty() || tokens[0].front() == '#')
			continue;
		const std::string_view keyword = tokens[0];
		auto where = [&] { return " on line " + std::to_string(lines.line()); };
		auto readNumbers = [&](size_t count, double* values) {
			for (size_t i = 0; i < count; ++i)
				if (i + 1 >= tokens.size() || !Detail::parseNumber(tokens[i + 1], values[i]))
					return false;
			return true;
		};
		double values[6];
		if (keyword == "v")
		{
			if (!readNumbers(3, values))
				return failure(format, "a vertex needs three numbers" + where());
			arrays.vertices.emplace_back(values[0], values[1], values[2]);
			if (tokens.size() >= 7 && readNumbers(6, values))
				colors.emplace_back(static_cast<float>(values[3]), static_cast<float>(values[4]), static_cast<float>(values[5]));
			else
				everyVertexColored = false;
		}
		else if (keyword == "vn")
		{
			if (!readNumbers(3, values))
				return failure(format, "a normal needs three numbers" + where());
			arrays.normals.emplace_back(values[0], values[1], values[2]);
		}
		else if (keyword == "vt")
		{
			if (!readNumbers(1, values))
				return failure(format, "a texture coordinate needs at least one number" + where());
			if (tokens.size() < 3 || !Detail::parseNumber(tokens[2], values[1]))
				values[1] = 0;
			arrays.textureCoordinates.emplace_back(static_cast<float>(values[0]), static_cast<float>(values[1]));
		}
		else if (keyword == "f")
		{
			const size_t count = tokens.size() - 1;
			if (count < 3)
				return failure(format, "a face needs at least three corners" + where());
			if (count > 3 && !options.triangulate)
				return failure(format, "a face has " + std::to_string(count) + " corners; only triangles are read" + where());
			corners.clear();
			normalCorners.clear();
			textureCorners.clear();
			for (size_t c = 1; c < tokens.size(); ++c)
			{
				const std::string_view corner = tokens[c];
				const size_t firstSlash = corner.find('/');
				const std::string_view vertexText = corner.substr(0, firstSlash);
				std::string_view textureText, normalText;
				if (firstSlash != std::string_view::npos)
				{
					const size_t secondSlash = corner.find('/', firstSlash + 1);
					textureText = corner.substr(firstSlash + 1,
						secondSlash == std::string_view::npos ? std::string_view::npos : secondSlash - firstSlash - 1);
					if (secondSlash != std::string_view::npos)
						normalText = corner.substr(secondSlash + 1);
				}
				const int vertex = resolve(vertexText, arrays.vertices.size());
				if (vertex < 0)
					return failure(format,
						"the face corner \"" + std::string(corner.substr(0, 40)) + "\" names no vertex among the " +
							std::to_string(arrays.vertices.size()) + " read so far" + where());
				corners.push_back(vertex);
				if (textureText.empty())
					everyCornerHasTextureCoordinate = false;
				else
				{
					const int index = resolve(textureText, arrays.textureCoordinates.size());
					if (index < 0)
						return failure(format,
							"the face corner \"" + std::string(corner.substr(0, 40)) + "\" names no texture coordinate" +
								where());
					textureCorners.push_back(index);
				}
				if (normalText.empty())
					everyCornerHasNormal = false;
				else
				{
					const int index = resolve(normalText, arrays.normals.size());
					if (index < 0)
						return failure(
							format, "the face corner \"" + std::string(corner.substr(0, 40)) + "\" names no normal" + where());
					normalCorners.push_back(index);
				}
			}
			Detail::appendFan(arrays.faces, corners, corners.size());
			if (normalCorners.size() == count)
				Detail::appendFan(arrays.normalFaces, normalCorners, count);
			if (textureCorners.size() == count)
				Detail::appendFan(arrays.textureCoordinateFaces, textureCorners, count);
		}
		// Groups, objects, smoothing groups, materials, lines and points do not change the triangles.
	}
	// An attribute counts only when every face corner names one.
	if (!options.normals || !everyCornerHasNormal)
	{
		arrays.normals.clear();
		arrays.normalFaces.clear();
	}
	if (!options.textureCoordinates || !everyCornerHasTextureCoordinate)
	{
		arrays.textureCoordinates.clear();
		arrays.textureCoordinateFaces.clear();
	}
	if (options.colors && everyVertexColored && !arrays.vertices.empty())
		arrays.colors = std::move(colors);
	return arrays.build(format);
}

}  // namespace MeshIO
}  // namespace Kestrova
