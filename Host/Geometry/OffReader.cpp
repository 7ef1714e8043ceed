// OFF: a keyword ([ST][C][N]OFF), the counts of vertices, faces and edges, one
// line per vertex (x y z, then normal, colour, texture coordinate as the keyword
// says) and one line per face (corner count, indices, an optional colour).

#include <algorithm>
#include <climits>
#include <optional>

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

/// The lines of an OFF text that have content, comments removed.
class OffLines
{
public:
	explicit OffLines(std::string_view data)
		: m_lines(data)
	{}

	/// The next line's tokens; false at the end.
	bool next(std::vector<std::string_view>& tokens)
	{
		std::string_view line;
		while (m_lines.nextLine(line))
		{
			// Text from the first "#" on is dropped and lines left without tokens are skipped, so
			// blank and comment-only lines never count as vertex or face lines.
			const size_t comment = line.find('#');
			tokens = Detail::splitTokens(line.substr(0, comment));
			if (!tokens.empty())
				return true;
		}
		return false;
	}

	size_t remaining() const { return m_lines.remaining(); }

private:
	Detail::Tokenizer m_lines;
};

/// What the keyword and the counts say.
struct OffHeader
{
	bool hasTexture = false;
	bool hasColor = false;
	bool hasNormal = false;
	// These stay -1 until the counts are parsed; readHeader returns the header only when both
	// counts are set.
	long long vertexCount = -1;
	long long faceCount = -1;
};

Utils::Expected<OffHeader, std::string> readHeader(OffLines& lines)
{
	std::vector<std::string_view> tokens;
	if (!lines.next(tokens))
		return Utils::makeUnexpected(std::string("the data is empty"));
	OffHeader header;
	// Prefixes are stripped in the fixed order ST, C, N: "STCNOFF" and "COFF" pass, while "NCOFF"
	// leaves "COFF" after stripping N and fails.
	std::string keyword(tokens[0]);
	if (keyword.rfind("ST", 0) == 0)
		header.hasTexture = true, keyword.erase(0, 2);
	if (keyword.rfind("C", 0) == 0)
		header.hasColor = true, keyword.erase(0, 1);
	if (keyword.rfind("N", 0) == 0)
		header.hasNormal = true, keyword.erase(0, 1);
	if (keyword != "OFF")
		return Utils::makeUnexpected(
			"the data does not begin with a keyword [ST][C][N]OFF (found \"" + std::string(tokens[0].substr(0, 40)) + "\")");
	// The counts may follow the keyword on the same line or stand on the next content line.
	tokens.erase(tokens.begin());
	if (!tokens.empty() && tokens[0] == "BINARY")
		return Utils::makeUnexpected(std::string("binary OFF data is not read; write it as text"));
	if (tokens.empty() && !lines.next(tokens))
		return Utils::makeUnexpected(std::string("the vertex and face counts are missing"));
	// A third count (edges) is ignored. Counts above INT_MAX are refused because indices are
	// stored as int. In the byte check that follows, with 100 bytes left, 10 vertices and 5 faces
	// need 60 + 40 = 100 and pass, while 11 vertices need 106 and fail; the + 1 lets the last line
	// lack its line break.
	if (tokens.size() < 2 || !Detail::parseInteger(tokens[0], header.vertexCount) ||
		!Detail::parseInteger(tokens[1], header.faceCount) || header.vertexCount < 0 || header.faceCount < 0 ||
		header.vertexCount > INT_MAX || header.faceCount > INT_MAX)
		return Utils::makeUnexpected(std::string("malformed vertex and face counts"));
	// A vertex line takes at least 6 bytes ("0 0 0\n"), a face line 8: counts beyond that cannot be held.
	if (static_cast<unsigned long long>(header.vertexCount) * 6 + static_cast<unsigned long long>(header.faceCount) * 8 >
		lines.remaining() + 1)
		return Utils::makeUnexpected("the header declares " + std::to_string(header.vertexCount) + " vertices and " +
			std::to_string(header.faceCount) + " faces, but only " + std::to_string(lines.remaining()) + " bytes of data follow");
	return header;
}

/// Reads the vertex and face lines the header announces; vertex attributes as
/// the keyword says, a face's colour where it gives one.
class OffBody
{
public:
	OffBody(OffLines& lines, const OffHeader& header, const ReadOptions& options)
		: m_lines(lines)
		, m_header(header)
		, m_options(options)
	{}

	/// The problem that ended the reading, if any.
	std::optional<std::string> readVertices()
	{
		// The byte check in readHeader bounds vertexCount by the input size, so this reservation
		// stays in proportion to the data.
		m_arrays.vertices.reserve(m_header.vertexCount);
		// Example for "CNOFF": fixed is 6, so a line of 10 tokens has colorCount 4 (RGBA), and the
		// fourth component is parsed but not stored.
		const size_t fixed = 3 + (m_header.hasNormal ? 3 : 0) + (m_header.hasTexture ? 2 : 0);
		for (long long v = 0; v < m_header.vertexCount; ++v)
		{
			const std::string where = " (vertex " + std::to_string(v) + " of " + std::to_string(m_header.vertexCount) + ")";
			if (!m_lines.next(m_tokens))
				return "the data ends" + where;
			const size_t colorCount = m_tokens.size() >= fixed ? m_tokens.size() - fixed : 0;
			// These checks cap a line at 3 + 3 + 2 + 4 = 12 tokens, so parseAll stays inside the
			// 16 slots of m_values.
			if (m_tokens.size() < fixed || (m_header.hasColor && colorCount != 3 && colorCount != 4) ||
				(!m_header.hasColor && colorCount != 0) || !parseAll(0, m_tokens.size()))
				return "malformed vertex line" + where;
			m_arrays.vertices.emplace_back(m_values[0], m_values[1], m_values[2]);
			size_t next = 3;
			if (m_header.hasNormal)
			{
				m_normals.emplace_back(m_values[3], m_values[4], m_values[5]);
				next = 6;
			}
			if (m_header.hasColor)
			{
				m_vertexColors.push_back(toColor(m_values + next));
				// Texture coordinates come after the colour, so next skips 3 or 4 colour values.
				next += colorCount;
			}
			if (m_header.hasTexture)
				m_textureCoordinates.emplace_back(static_cast<float>(m_values[next]), static_cast<float>(m_values[next + 1]));
		}
		return std::nullopt;
	}

	std::optional<std::string> readFaces()
	{
		m_arrays.faces.reserve(m_header.faceCount);
		for (long long f = 0; f < m_header.faceCount; ++f)
			if (auto problem = readFace(" (face " + std::to_string(f) + " of " + std::to_string(m_header.faceCount) + ")"))
				return problem;
		return std::nullopt;
	}

	ReadResult build()
	{
		// Vertex colours from the keyword take precedence; face colours are used only when every
		// face line carried one.
		if (m_options.normals)
			m_arrays.normals = std::move(m_normals);
		if (m_options.textureCoordinates)
			m_arrays.textureCoordinates = std::move(m_textureCoordinates);
		if (m_options.colors && m_header.hasColor)
			m_arrays.colors = std::move(m_vertexColors);
		else if (m_options.colors && m_everyFaceColored && !m_faceColors.empty())
		{
			m_arrays.colors = std::move(m_faceColors);
			m_arrays.colorFaces = std::move(m_faceColorIndices);
		}
		return m_arrays.build(format);
	}

private:
	bool parseAll(size_t from, size_t count)
	{
		for (size_t i = 0; i < count; ++i)
			if (!Detail::parseNumber(m_tokens[from + i], m_values[i]))
				return false;
		return true;
	}

	std::optional<std::string> readFace(const std::string& where)
	{
		if (!m_lines.next(m_tokens))
			return "the data ends" + where;
		long long count = 0;
		// count must be below the token count so that every index exists: "3 0 1 2" has 4 tokens
		// and passes, while "3 0 1" fails.
		if (!Detail::parseInteger(m_tokens[0], count) || count < 3 || static_cast<size_t>(count) >= m_tokens.size())
			return "a face needs a corner count of at least 3 and as many indices" + where;
		if (count > 3 && !m_options.triangulate)
			return "a face has " + std::to_string(count) + " corners; only triangles are read" + where;
		m_corners.clear();
		for (long long c = 1; c <= count; ++c)
		{
			long long index = -1;
			// Indices are checked against the header's vertex count, which readVertices has fully
			// read by now.
			if (!Detail::parseInteger(m_tokens[c], index) || index < 0 || index >= m_header.vertexCount)
				return "the index \"" + std::string(m_tokens[c].substr(0, 40)) + "\" is outside the " +
					std::to_string(m_header.vertexCount) + " vertices" + where;
			m_corners.push_back(static_cast<int>(index));
		}
		const size_t firstTriangle = m_arrays.faces.size();
		Detail::appendFan(m_arrays.faces, m_corners, m_corners.size());
		// Tokens after the indices: 3 or 4 parseable numbers make a face colour, with alpha
		// ignored; any other count, none included, clears m_everyFaceColored and so drops all face
		// colours at build.
		const size_t extra = m_tokens.size() - 1 - count;
		if ((extra == 3 || extra == 4) && parseAll(1 + count, extra))
		{
			const int colorIndex = static_cast<int>(m_faceColors.size());
			m_faceColors.push_back(toColor(m_values));
			// Every triangle of the fan gets the same colour index at all three corners, so both
			// triangles of a quad share one colour.
			for (size_t t = firstTriangle; t < m_arrays.faces.size(); ++t)
				m_faceColorIndices.emplace_back(colorIndex, colorIndex, colorIndex);
		}
		else
			m_everyFaceColored = false;
		return std::nullopt;
	}

	// References: lines, header and options must outlive the body, as the locals in readOFF do.
	OffLines& m_lines;
	const OffHeader& m_header;
	const ReadOptions& m_options;
	Detail::MeshArrays m_arrays;
	std::vector<std::string_view> m_tokens;
	double m_values[16];
	std::vector<Eigen::Vector3d> m_normals;
	std::vector<Eigen::Vector3f> m_vertexColors;
	std::vector<Eigen::Vector2f> m_textureCoordinates;
	std::vector<Eigen::Vector3f> m_faceColors;
	std::vector<Eigen::Vector3i> m_faceColorIndices;
	bool m_everyFaceColored = true;
	std::vector<int> m_corners;
};

}  // namespace

ReadResult readOFF(std::istream& in, const ReadOptions& options)
{
	// Lines and tokens are views into data, which must stay alive until build has run.
	const std::string data = Detail::readRest(in);
	OffLines lines(data);
	const auto header = readHeader(lines);
	if (!header)
		return failure(format, header.error());
	OffBody body(lines, *header, options);
	if (auto problem = body.readVertices())
		return failure(format, *problem);
	if (auto problem = body.readFaces())
		return failure(format, *problem);
	return body.build();
}

}  // namespace MeshIO
}  // namespace Kestrova
