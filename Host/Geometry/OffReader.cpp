// OFF: a keyword ([ST][C][N]OFF), the counts of vertices, faces and edges, one
// line per vertex (x y z, then normal, colour, texture coordinate as the keyword
// says) and one line per face (corner count, indices, an optional colour).

#include <algorithm>
#include <climits>

#include "Host/Geometry/MeshReaderTools.h"

namespace Kestrova {
namespace MeshIO {

namespace {

using Detail::failure;

const std::string format = "OFF";

/// Colours are 0..1 floats or 0..255 integers; a component above 1 tells the latter.
Eigen::Vector3f toColor(const double* values)
{
	Eigen::Vector3f color(static_cast<float>(values[0]), static_cast<float>(values[1]), static_cast<float>(values[2]));
	if (color.maxCoeff() > 1.f)
		color /= 255.f;
	return color;
}

}  // namespace

ReadResult readOFF(std::istream& in, const ReadOptions& options)
{
	const std::string data = Detail::readRest(in);
	Detail::Tokenizer lines(data);
	// The next line with content, comments removed; false at the end.
	auto nextTokens = [&](std::vector<std::string_view>& tokens) {
		std::string_view line;
		while (lines.nextLine(line))
		{
			const size_t comment = line.find('#');
			tokens = Detail::splitTokens(line.substr(0, comment));
			if (!tokens.empty())
				return true;
		}
		return false;
	};
	std::vector<std::string_view> tokens;
	if (!nextTokens(tokens))
		return failure(format, "the data is empty");
	std::string keyword(tokens[0]);
	bool hasTexture = false, hasColor = false, hasNormal = false;
	if (keyword.rfind("ST", 0) == 0)
		hasTexture = true, keyword.erase(0, 2);
	if (keyword.rfind("C", 0) == 0)
		hasColor = true, keyword.erase(0, 1);
	if (keyword.rfind("N", 0) == 0)
		hasNormal = true, keyword.erase(0, 1);
	if (keyword != "OFF")
		return failure(format,
			"the data does not begin with a keyword [ST][C][N]OFF (found \"" + std::string(tokens[0].substr(0, 40)) + "\")");
	tokens.erase(tokens.begin());
	if (!tokens.empty() && tokens[0] == "BINARY")
		return failure(format, "binary OFF data is not read; write it as text");
	if (tokens.empty() && !nextTokens(tokens))
		return failure(format, "the vertex and face counts are missing");
	long long vertexCount = -1, faceCount = -1;
	if (tokens.size() < 2 || !Detail::parseInteger(tokens[0], vertexCount) || !Detail::parseInteger(tokens[1], faceCount) ||
		vertexCount < 0 || faceCount < 0 || vertexCount > INT_MAX || faceCount > INT_MAX)
		return failure(format, "malformed vertex and face counts");

	// A vertex line takes at least 6 bytes ("0 0 0\n"), a face line 8: counts beyond that cannot be held.
	if (static_cast<unsigned long long>(vertexCount) * 6 + static_cast<unsigned long long>(faceCount) * 8 > lines.remaining() + 1)
		return failure(format,
			"the header declares " + std::to_string(vertexCount) + " vertices and " + std::to_string(faceCount) +
				" faces, but only " + std::to_string(lines.remaining()) + " bytes of data follow");

	Detail::MeshArrays arrays;
	arrays.vertices.reserve(vertexCount);
	std::vector<Eigen::Vector3d> normals;
	std::vector<Eigen::Vector3f> vertexColors;
	std::vector<Eigen::Vector2f> textureCoordinates;
	const size_t fixed = 3 + (hasNormal ? 3 : 0) + (hasTexture ? 2 : 0);
	double values[16];
	auto parseAll = [&](size_t from, size_t count) {
		for (size_t i = 0; i < count; ++i)
			if (!Detail::parseNumber(tokens[from + i], values[i]))
				return false;
		return true;
	};
	for (long long v = 0; v < vertexCount; ++v)
	{
		const std::string where = " (vertex " + std::to_string(v) + " of " + std::to_string(vertexCount) + ")";
		if (!nextTokens(tokens))
			return failure(format, "the data ends" + where);
		const size_t colorCount = tokens.size() >= fixed ? tokens.size() - fixed : 0;
		if (tokens.size() < fixed || (hasColor && colorCount != 3 && colorCount != 4) || (!hasColor && colorCount != 0) ||
			!parseAll(0, tokens.size()))
			return failure(format, "malformed vertex line" + where);
		arrays.vertices.emplace_back(values[0], values[1], values[2]);
		size_t next = 3;
		if (hasNormal)
		{
			normals.emplace_back(values[3], values[4], values[5]);
			next = 6;
		}
		if (hasColor)
		{
			vertexColors.push_back(toColor(values + next));
			next += colorCount;
		}
		if (hasTexture)
			textureCoordinates.emplace_back(static_cast<float>(values[next]), static_cast<float>(values[next + 1]));
	}

	arrays.faces.reserve(faceCount);
	std::vector<Eigen::Vector3f> faceColors;
	std::vector<Eigen::Vector3i> faceColorIndices;
	bool everyFaceColored = true;
	std::vector<int> corners;
	for (long long f = 0; f < faceCount; ++f)
	{
		const std::string where = " (face " + std::to_string(f) + " of " + std::to_string(faceCount) + ")";
		if (!nextTokens(tokens))
			return failure(format, "the data ends" + where);
		long long count = 0;
		if (!Detail::parseInteger(tokens[0], count) || count < 3 || static_cast<size_t>(count) >= tokens.size())
			return failure(format, "a face needs a corner count of at least 3 and as many indices" + where);
		if (count > 3 && !options.triangulate)
			return failure(format, "a face has " + std::to_string(count) + " corners; only triangles are read" + where);
		corners.clear();
		for (long long c = 1; c <= count; ++c)
		{
			long long index = -1;
			if (!Detail::parseInteger(tokens[c], index) || index < 0 || index >= vertexCount)
				return failure(format,
					"the index \"" + std::string(tokens[c].substr(0, 40)) + "\" is outside the " + std::to_string(vertexCount) +
						" vertices" + where);
			corners.push_back(static_cast<int>(index));
		}
		const size_t firstTriangle = arrays.faces.size();
		Detail::appendFan(arrays.faces, corners, corners.size());
		const size_t extra = tokens.size() - 1 - count;
		if ((extra == 3 || extra == 4) && parseAll(1 + count, extra))
		{
			const int colorIndex = static_cast<int>(faceColors.size());
			faceColors.push_back(toColor(values));
			for (size_t t = firstTriangle; t < arrays.faces.size(); ++t)
				faceColorIndices.emplace_back(colorIndex, colorIndex, colorIndex);
		}
		else
			everyFaceColored = false;
	}

	if (options.normals)
		arrays.normals = std::move(normals);
	if (options.textureCoordinates)
		arrays.textureCoordinates = std::move(textureCoordinates);
	if (options.colors && hasColor)
		arrays.colors = std::move(vertexColors);
	else if (options.colors && everyFaceColored && !faceColors.empty())
	{
		arrays.colors = std::move(faceColors);
		arrays.colorFaces = std::move(faceColorIndices);
	}
	return arrays.build(format);
}

}  // namespace MeshIO
}  // namespace Kestrova
