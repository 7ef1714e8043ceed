// OBJ: "v", "vt", "vn" lines and "f" lines whose corners are v, v/vt, v//vn or
// v/vt/vn, indices counted from 1 (or from the end when negative).

#include <climits>
#include <optional>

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
	// OBJ counts from 1, so 0 names nothing. With 5 entries read so far, "1" gives 0, "5" gives 4,
	// "-1" gives 4, and "6" or "-6" give -1. Indices resolve against what precedes the face line,
	// so forward references fail.
	if (!Detail::parseInteger(text, index) || index == 0)
		return -1;
	if (index < 0)
		index += static_cast<long long>(count);
	else
		index -= 1;
	// The INT_MAX bound keeps the cast to int exact.
	return index >= 0 && index < static_cast<long long>(count) && index <= INT_MAX ? static_cast<int>(index) : -1;
}

/// A face corner's texts: v, v/vt, v//vn or v/vt/vn.
struct CornerTexts
{
	std::string_view vertex;
	std::string_view textureCoordinate;
	std::string_view normal;
};

// Examples: "3" fills only vertex; "3/7" adds texture coordinate 7; "3//5" leaves that empty and
// sets normal 5; "3/7/5" sets all three. An empty part means the corner lacks that attribute.
CornerTexts splitCorner(std::string_view corner)
{
	CornerTexts texts;
	const size_t firstSlash = corner.find('/');
	texts.vertex = corner.substr(0, firstSlash);
	if (firstSlash == std::string_view::npos)
		return texts;
	const size_t secondSlash = corner.find('/', firstSlash + 1);
	texts.textureCoordinate = corner.substr(
		firstSlash + 1, secondSlash == std::string_view::npos ? std::string_view::npos : secondSlash - firstSlash - 1);
	if (secondSlash != std::string_view::npos)
		texts.normal = corner.substr(secondSlash + 1);
	return texts;
}

/// Collects an OBJ text's vertices, attributes and faces line by line; an
/// attribute is kept only when every vertex (colours) or every face corner
/// (normals, texture coordinates) has one.
class ObjLines
{
public:
	explicit ObjLines(const ReadOptions& options)
		: m_options(options)
	{}

	/// The problem of the line, if any; a line of another kind (groups, objects,
	/// smoothing groups, materials, lines, points) does not change the triangles.
	std::optional<std::string> read(const std::vector<std::string_view>& tokens)
	{
		// tokens is never empty here, because readOBJ skips lines without tokens.
		const std::string_view keyword = tokens[0];
		if (keyword == "v")
			return readVertex(tokens);
		if (keyword == "vn")
			return readNormal(tokens);
		if (keyword == "vt")
			return readTextureCoordinate(tokens);
		if (keyword == "f")
			return readFace(tokens);
		return std::nullopt;
	}

	ReadResult build()
	{
		// An attribute missing at one corner is dropped for the whole mesh, so normalFaces and
		// textureCoordinateFaces either match faces triangle for triangle or are empty.
		if (!m_options.normals || !m_everyCornerHasNormal)
		{
			m_arrays.normals.clear();
			m_arrays.normalFaces.clear();
		}
		if (!m_options.textureCoordinates || !m_everyCornerHasTextureCoordinate)
		{
			m_arrays.textureCoordinates.clear();
			m_arrays.textureCoordinateFaces.clear();
		}
		if (m_options.colors && m_everyVertexColored && !m_arrays.vertices.empty())
			m_arrays.colors = std::move(m_colors);
		return m_arrays.build(format);
	}

private:
	static bool readNumbers(const std::vector<std::string_view>& tokens, size_t count, double* values)
	{
		for (size_t i = 0; i < count; ++i)
			if (i + 1 >= tokens.size() || !Detail::parseNumber(tokens[i + 1], values[i]))
				return false;
		return true;
	}

	std::optional<std::string> readVertex(const std::vector<std::string_view>& tokens)
	{
		double values[6];
		if (!readNumbers(tokens, 3, values))
			return std::string("a vertex needs three numbers");
		m_arrays.vertices.emplace_back(values[0], values[1], values[2]);
		// A colour needs all six numbers to parse; "v 1 2 3" or a bad colour token clears
		// m_everyVertexColored, and build then drops every vertex colour.
		if (tokens.size() >= 7 && readNumbers(tokens, 6, values))
			m_colors.emplace_back(static_cast<float>(values[3]), static_cast<float>(values[4]), static_cast<float>(values[5]));
		else
			m_everyVertexColored = false;
		return std::nullopt;
	}

	std::optional<std::string> readNormal(const std::vector<std::string_view>& tokens)
	{
		double values[3];
		if (!readNumbers(tokens, 3, values))
			return std::string("a normal needs three numbers");
		m_arrays.normals.emplace_back(values[0], values[1], values[2]);
		return std::nullopt;
	}

	std::optional<std::string> readTextureCoordinate(const std::vector<std::string_view>& tokens)
	{
		double values[2];
		if (!readNumbers(tokens, 1, values))
			return std::string("a texture coordinate needs at least one number");
		// A missing or unparsable second number becomes 0, so "vt 0.5" reads as (0.5, 0).
		if (tokens.size() < 3 || !Detail::parseNumber(tokens[2], values[1]))
			values[1] = 0;
		m_arrays.textureCoordinates.emplace_back(static_cast<float>(values[0]), static_cast<float>(values[1]));
		return std::nullopt;
	}

	std::optional<std::string> readFace(const std::vector<std::string_view>& tokens)
	{
		const size_t count = tokens.size() - 1;
		if (count < 3)
			return std::string("a face needs at least three corners");
		if (count > 3 && !m_options.triangulate)
			return "a face has " + std::to_string(count) + " corners; only triangles are read";
		m_corners.clear();
		m_normalCorners.clear();
		m_textureCorners.clear();
		for (size_t c = 1; c < tokens.size(); ++c)
			if (auto problem = readCorner(tokens[c]))
				return problem;
		// An attribute fan is added only when every corner of this face had that attribute;
		// otherwise readCorner has already cleared the matching flag and build discards that
		// attribute.
		Detail::appendFan(m_arrays.faces, m_corners, m_corners.size());
		if (m_normalCorners.size() == count)
			Detail::appendFan(m_arrays.normalFaces, m_normalCorners, count);
		if (m_textureCorners.size() == count)
			Detail::appendFan(m_arrays.textureCoordinateFaces, m_textureCorners, count);
		return std::nullopt;
	}

	std::optional<std::string> readCorner(std::string_view corner)
	{
		const CornerTexts texts = splitCorner(corner);
		// The corner is cut to 40 characters so a long token cannot swell the message.
		const std::string quoted = "the face corner \"" + std::string(corner.substr(0, 40)) + "\"";
		const int vertex = resolve(texts.vertex, m_arrays.vertices.size());
		if (vertex < 0)
			return quoted + " names no vertex among the " + std::to_string(m_arrays.vertices.size()) + " read so far";
		m_corners.push_back(vertex);
		if (texts.textureCoordinate.empty())
			m_everyCornerHasTextureCoordinate = false;
		else
		{
			const int index = resolve(texts.textureCoordinate, m_arrays.textureCoordinates.size());
			if (index < 0)
				return quoted + " names no texture coordinate";
			m_textureCorners.push_back(index);
		}
		if (texts.normal.empty())
			m_everyCornerHasNormal = false;
		else
		{
			const int index = resolve(texts.normal, m_arrays.normals.size());
			if (index < 0)
				return quoted + " names no normal";
			m_normalCorners.push_back(index);
		}
		return std::nullopt;
	}

	// A reference: the options given to the constructor must outlive the object, as they do in
	// readOBJ.
	const ReadOptions& m_options;
	Detail::MeshArrays m_arrays;
	// Kept apart from m_arrays.colors until build knows that every vertex had a colour.
	std::vector<Eigen::Vector3f> m_colors;
	bool m_everyVertexColored = true;
	bool m_everyCornerHasNormal = true;
	bool m_everyCornerHasTextureCoordinate = true;
	/// The current face's corners.
	std::vector<int> m_corners, m_normalCorners, m_textureCorners;
};

}  // namespace

ReadResult readOBJ(std::istream& in, const ReadOptions& options)
{
	// The tokenizer and all tokens are views into data, so data must outlive the whole parse.
	const std::string data = Detail::readRest(in);
	Detail::Tokenizer lines(data);
	ObjLines obj(options);
	std::string_view line;
	while (lines.nextLine(line))
	{
		const auto tokens = Detail::splitTokens(line);
		// Only a leading "#" makes a comment; a "#" later in the line stays a token, so "v 1 2 3 #
		// note" counts as a vertex without colour.
		if (tokens.empty() || tokens[0].front() == '#')
			continue;
		if (auto problem = obj.read(tokens))
			return failure(format, *problem + " on line " + std::to_string(lines.line()));
	}
	return obj.build();
}

}  // namespace MeshIO
}  // namespace Kestrova
