#pragma once

#include <charconv>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "Host/Geometry/MeshIO.h"

namespace Kestrova {
namespace MeshIO {
namespace Detail {

/// Everything left in the stream.
std::string readRest(std::istream& in);

ReadResult failure(const std::string& format, const std::string& message);

/// The arrays a reader collects; build() turns them into a mesh or an error.
struct MeshArrays
{
	std::vector<Eigen::Vector3d> vertices;
	std::vector<Eigen::Vector3d> normals;
	std::vector<Eigen::Vector3f> colors;
	std::vector<Eigen::Vector2f> textureCoordinates;
	std::vector<Eigen::Vector3i> faces;
	std::vector<Eigen::Vector3i> normalFaces;
	std::vector<Eigen::Vector3i> colorFaces;
	std::vector<Eigen::Vector3i> textureCoordinateFaces;

	ReadResult build(const std::string& format) const;
};

/// Appends the fan of a polygon (corners c0..cn-1) to `faces`: (c0, ci, ci+1).
template <typename Corners>
void appendFan(std::vector<Eigen::Vector3i>& faces, const Corners& corners, size_t count)
{
	for (size_t i = 1; i + 1 < count; ++i)
		faces.emplace_back(corners[0], corners[i], corners[i + 1]);
}

inline bool isSpace(char c)
{
	return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

/// Parses the whole text as a number (locale independent; "nan" and "inf" are
/// numbers here, so that the mesh check can name them).
inline bool parseNumber(std::string_view text, double& value)
{
	if (!text.empty() && text.front() == '+')
		text.remove_prefix(1);
	const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
	return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

inline bool parseInteger(std::string_view text, long long& value)
{
	if (!text.empty() && text.front() == '+')
		text.remove_prefix(1);
	const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
	return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

/// Whitespace-separated tokens of a text, with the line structure available
/// for formats that need it.
class Tokenizer
{
public:
	explicit Tokenizer(std::string_view text)
		: m_text(text)
	{}

	/// The next token, or an empty view at the end.
	std::string_view next()
	{
		while (m_position < m_text.size() && isSpace(m_text[m_position]))
			++m_position;
		const size_t start = m_position;
		while (m_position < m_text.size() && !isSpace(m_text[m_position]))
			++m_position;
		return m_text.substr(start, m_position - start);
	}

	/// The next line without its line break (and without a trailing '\r'); false at the end.
	bool nextLine(std::string_view& line)
	{
		if (m_position >= m_text.size())
			return false;
		const size_t end = m_text.find('\n', m_position);
		const size_t stop = end == std::string_view::npos ? m_text.size() : end;
		line = m_text.substr(m_position, stop - m_position);
		if (!line.empty() && line.back() == '\r')
			line.remove_suffix(1);
		m_position = end == std::string_view::npos ? m_text.size() : end + 1;
		++m_line;
		return true;
	}

	size_t position() const { return m_position; }
	size_t remaining() const { return m_text.size() - m_position; }
	/// Lines read so far with nextLine.
	size_t line() const { return m_line; }

private:
	std::string_view m_text;
	size_t m_position = 0;
	size_t m_line = 0;
};

/// Splits a line into whitespace-separated tokens.
std::vector<std::string_view> splitTokens(std::string_view line);

}  // namespace Detail
}  // namespace MeshIO
}  // namespace Kestrova
