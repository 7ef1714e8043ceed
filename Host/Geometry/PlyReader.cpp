// PLY: a text header describing elements (name, count, properties), then the
// element data as text or as binary numbers of either byte order.

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "Host/Core/StringUtils.h"
#include "Host/Geometry/MeshReaderTools.h"

namespace Kestrova {
namespace MeshIO {

namespace {

using Detail::failure;

// The format name passed to every failure and to the final build.
const std::string format = "PLY";

// Set from the header's format line; readHeader refuses a header without one, so the Ascii default
// is never used on its own.
enum class Encoding
{
	Ascii,
	BinaryLittleEndian,
	BinaryBigEndian
};

// The eight PLY scalar types; scalarType accepts two spellings for each.
enum class ScalarType
{
	Int8,
	UInt8,
	Int16,
	UInt16,
	Int32,
	UInt32,
	Float32,
	Float64
};

// For example, "uchar" and "uint8" both give UInt8; any other name gives nullopt, which readHeader
// turns into an error.
std::optional<ScalarType> scalarType(const std::string& name)
{
	if (name == "char" || name == "int8")
		return ScalarType::Int8;
	if (name == "uchar" || name == "uint8")
		return ScalarType::UInt8;
	if (name == "short" || name == "int16")
		return ScalarType::Int16;
	if (name == "ushort" || name == "uint16")
		return ScalarType::UInt16;
	if (name == "int" || name == "int32")
		return ScalarType::Int32;
	if (name == "uint" || name == "uint32")
		return ScalarType::UInt32;
	if (name == "float" || name == "float32")
		return ScalarType::Float32;
	if (name == "double" || name == "float64")
		return ScalarType::Float64;
	return std::nullopt;
}

// The byte width of a value in binary data; the final return is reached only for a value outside
// the enumerators.
size_t sizeOf(ScalarType type)
{
	switch (type)
	{
		case ScalarType::Int8:
		case ScalarType::UInt8: return 1;
		case ScalarType::Int16:
		case ScalarType::UInt16: return 2;
		case ScalarType::Int32:
		case ScalarType::UInt32:
		case ScalarType::Float32: return 4;
		case ScalarType::Float64: return 8;
	}
	return 1;
}

// readHeader demands an integer type for a list's count.
bool isInteger(ScalarType type)
{
	return type != ScalarType::Float32 && type != ScalarType::Float64;
}

/// The value an integer colour channel has at full intensity.
double fullIntensity(ScalarType type)
{
	// Float types fall to the default of 1.0, so float channels pass unchanged through the
	// division in appendVertex; a uchar 128 becomes 128 / 255 ≈ 0.502.
	switch (type)
	{
		case ScalarType::Int8: return 127.0;
		case ScalarType::UInt8: return 255.0;
		case ScalarType::Int16: return 32767.0;
		case ScalarType::UInt16: return 65535.0;
		case ScalarType::Int32: return 2147483647.0;
		case ScalarType::UInt32: return 4294967295.0;
		default: return 1.0;
	}
}

// For a list, type is the item type and countType the type of the count that precedes the items;
// scalars ignore countType.
struct Property
{
	std::string name;
	ScalarType type = ScalarType::Float32;
	bool isList = false;
	ScalarType countType = ScalarType::UInt8;
};

// Properties are kept in header order, which is also their order within each element's data.
struct Element
{
	std::string name;
	uint64_t count = 0;
	std::vector<Property> properties;

	/// The fewest bytes one element can take in the data.
	uint64_t minimumSize(Encoding encoding) const
	{
		// A list counts only its count, since it may be empty: binary float x, y, z plus a
		// uchar-counted list take 4 + 4 + 4 + 1 = 13 bytes, and the same four properties in text
		// take 8.
		uint64_t size = 0;
		for (const auto& property : properties)
			if (encoding == Encoding::Ascii)
				size += 2;  // a digit and a separator
			else
				size += sizeOf(property.isList ? property.countType : property.type);
		return size;
	}
	// Names are tried in the order given, so an earlier alias wins over a later one; list
	// properties never match; -1 means none.
	int find(std::initializer_list<const char*> names) const
	{
		for (const char* name : names)
			for (size_t i = 0; i < properties.size(); ++i)
				if (!properties[i].isList && properties[i].name == name)
					return static_cast<int>(i);
		return -1;
	}
};

// textureFile stays empty unless a comment or obj_info line names one.
struct Header
{
	Encoding encoding = Encoding::Ascii;
	std::vector<Element> elements;
	std::string textureFile;
};

/// Reads the header lines up to and including "end_header".
Utils::Expected<Header, std::string> readHeader(std::istream& in)
{
	// A header is a few hundred bytes; a limit keeps a stream without "end_header" from being read as one.
	constexpr size_t maxHeaderSize = 1 << 20;
	Header header;
	std::string line;
	size_t headerSize = 0;
	// The first line must be exactly "ply" once carriage returns are removed; it is not counted in
	// headerSize.
	if (!std::getline(in, line) || String::replaceAllCopy(line, "\r", "") != "ply")
		return Utils::makeUnexpected(std::string("the data does not begin with \"ply\""));
	bool hasFormat = false;
	while (true)
	{
		if (!std::getline(in, line))
			return Utils::makeUnexpected(std::string("the header has no \"end_header\" line"));
		// The +1 counts the newline that getline dropped; the check runs after each line, so
		// reading stops at the first line past the limit.
		headerSize += line.size() + 1;
		if (headerSize > maxHeaderSize)
			return Utils::makeUnexpected(std::string("the header is longer than 1 MiB"));
		// Drops one trailing carriage return so that CRLF headers compare equal.
		if (!line.empty() && line.back() == '\r')
			line.pop_back();
		const auto tokens = Detail::splitTokens(line);
		if (tokens.empty())
			continue;
		const std::string keyword(tokens[0]);
		if (keyword == "end_header")
			break;
		if (keyword == "comment" || keyword == "obj_info")
		{
			// The tokens point into line, so the offset keeps everything from the third token on,
			// inner spaces included: "comment TextureFile my tex.png" gives "my tex.png". A later
			// such line replaces an earlier one.
			if (tokens.size() >= 3 && tokens[1] == "TextureFile")
				header.textureFile = line.substr(tokens[2].data() - line.data());
			continue;
		}
		if (keyword == "format")
		{
			// Only version 1.0 is read; a second format line overwrites the first.
			if (tokens.size() != 3 || tokens[2] != "1.0")
				return Utils::makeUnexpected("unsupported format line \"" + line + "\"");
			if (tokens[1] == "ascii")
				header.encoding = Encoding::Ascii;
			else if (tokens[1] == "binary_little_endian")
				header.encoding = Encoding::BinaryLittleEndian;
			else if (tokens[1] == "binary_big_endian")
				header.encoding = Encoding::BinaryBigEndian;
			else
				return Utils::makeUnexpected("unsupported format line \"" + line + "\"");
			hasFormat = true;
		}
		else if (keyword == "element")
		{
			// Parsed as a signed number so that a negative count is refused rather than wrapped.
			long long count = -1;
			if (tokens.size() != 3 || !Detail::parseInteger(tokens[2], count) || count < 0)
				return Utils::makeUnexpected("malformed element line \"" + line + "\"");
			// Elements keep their declaration order, which readInto relies on to walk the data.
			header.elements.push_back({std::string(tokens[1]), static_cast<uint64_t>(count), {}});
		}
		else if (keyword == "property")
		{
			// A property belongs to the most recently declared element.
			if (header.elements.empty())
				return Utils::makeUnexpected("property before any element: \"" + line + "\"");
			Property property;
			// For example "property list uchar int vertex_indices" has five tokens.
			if (tokens.size() == 5 && tokens[1] == "list")
			{
				const auto countType = scalarType(std::string(tokens[2]));
				const auto itemType = scalarType(std::string(tokens[3]));
				if (!countType || !itemType || !isInteger(*countType))
					return Utils::makeUnexpected("malformed list property \"" + line + "\"");
				property = {std::string(tokens[4]), *itemType, true, *countType};
			}
			else if (tokens.size() == 3)
			{
				const auto type = scalarType(std::string(tokens[1]));
				if (!type)
					return Utils::makeUnexpected("unknown property type in \"" + line + "\"");
				// A scalar gets UInt8 as a placeholder count type that is never read.
				property = {std::string(tokens[2]), *type, false, ScalarType::UInt8};
			}
			else
				return Utils::makeUnexpected("malformed property line \"" + line + "\"");
			header.elements.back().properties.push_back(property);
		}
		else
			return Utils::makeUnexpected("unknown header line \"" + line + "\"");
	}
	// Only a line reading end_header leaves the loop, so the format check comes after it.
	if (!hasFormat)
		return Utils::makeUnexpected(std::string("the header has no format line"));
	return header;
}

/// Reads the values of the data, text or binary, one at a time.
class ValueReader
{
public:
	// Keeps a reference to data, which must outlive the reader; the tokenizer walks the same text
	// in Ascii mode.
	ValueReader(const std::string& data, Encoding encoding)
		: m_data(data)
		, m_encoding(encoding)
		, m_tokens(data)
	{}

	/// False at the end of the data or for text that is no number.
	bool read(ScalarType type, double& value)
	{
		// In text the type is not consulted: every value is the next token, parsed as a number.
		if (m_encoding == Encoding::Ascii)
		{
			const auto token = m_tokens.next();
			if (token.empty())
				return false;
			if (!Detail::parseNumber(token, value))
			{
				// Keeps at most 40 characters of the bad token for the error message.
				m_badText = std::string(token.substr(0, 40));
				return false;
			}
			return true;
		}
		const size_t size = sizeOf(type);
		// m_position grows only after this check, so it never passes the data size and the
		// subtraction cannot wrap.
		if (m_data.size() - m_position < size)
			return false;
		unsigned char bytes[8];
		std::memcpy(bytes, m_data.data() + m_position, size);
		m_position += size;
		// The host's order comes from whether the first byte of a 1 is zero; the bytes are
		// reversed when the two orders differ, so big-endian int16 bytes 01 00 become 00 01 on a
		// little-endian host and read as 1.
		const bool bigEndianData = m_encoding == Encoding::BinaryBigEndian;
		const uint16_t probe = 1;
		const bool bigEndianHost = *reinterpret_cast<const unsigned char*>(&probe) == 0;
		if (bigEndianData != bigEndianHost)
			for (size_t i = 0; i < size / 2; ++i)
				std::swap(bytes[i], bytes[size - 1 - i]);
		// Every type, 32-bit integers included, is held exactly in a double.
		switch (type)
		{
			case ScalarType::Int8: value = static_cast<int8_t>(bytes[0]); break;
			case ScalarType::UInt8: value = bytes[0]; break;
			case ScalarType::Int16: value = load<int16_t>(bytes); break;
			case ScalarType::UInt16: value = load<uint16_t>(bytes); break;
			case ScalarType::Int32: value = load<int32_t>(bytes); break;
			case ScalarType::UInt32: value = load<uint32_t>(bytes); break;
			case ScalarType::Float32: value = load<float>(bytes); break;
			case ScalarType::Float64: value = load<double>(bytes); break;
		}
		return true;
	}

	// Tokens left in text, bytes left in binary; readProperty bounds list counts by it.
	size_t remaining() const { return m_encoding == Encoding::Ascii ? m_tokens.remaining() : m_data.size() - m_position; }
	/// The text that was not a number, after a failed read.
	const std::string& badText() const { return m_badText; }

private:
	// memcpy reads the value from the byte buffer without any alignment demand on it.
	template <typename T>
	static T load(const unsigned char* bytes)
	{
		T value;
		std::memcpy(&value, bytes, sizeof(T));
		return value;
	}

	const std::string& m_data;
	Encoding m_encoding;
	Detail::Tokenizer m_tokens;
	size_t m_position = 0;
	std::string m_badText;
};

// For example "vertex 5 of 100", for error messages.
std::string describe(const Element& element, uint64_t index)
{
	return element.name + " " + std::to_string(index) + " of " + std::to_string(element.count);
}

/// Refuses counts the data cannot hold before anything is allocated for them.
std::optional<std::string> countsBeyondData(const Header& header, size_t dataSize)
{
	// The sum is taken in long double because a count near 2^63 times a size would overflow
	// uint64; 1000 binary vertices of three floats need 12000 bytes.
	long double needed = 0;
	for (const auto& element : header.elements)
		needed += static_cast<long double>(element.count) * element.minimumSize(header.encoding);
	// The +1 lets text data end on a value with no separator after it, one byte short of two per
	// value.
	if (needed <= static_cast<long double>(dataSize) + 1)
		return std::nullopt;
	std::string counts;
	// Lists every element's count in the message, e.g. "8 vertex, 12 face".
	for (const auto& element : header.elements)
		counts += (counts.empty() ? "" : ", ") + std::to_string(element.count) + " " + element.name;
	return "the header declares " + counts + " elements, but only " + std::to_string(dataSize) + " bytes of data follow";
}

/// Where the mesh's parts are: its vertex and face elements, and the places of
/// the vertex properties and of the face's index list among their properties
/// (-1 where there is none); which vertex attributes are read.
struct MeshLayout
{
	// Both pointers point into the header's elements, so the header must outlive the layout.
	const Element* vertex = nullptr;
	const Element* face = nullptr;
	int x = -1, y = -1, z = -1;
	int nx = -1, ny = -1, nz = -1;
	int red = -1, green = -1, blue = -1;
	int u = -1, v = -1;
	int indexList = -1;
	bool readNormals = false;
	bool readColors = false;
	bool readTextureCoordinates = false;
};

Utils::Expected<MeshLayout, std::string> findLayout(const Header& header, const ReadOptions& options)
{
	MeshLayout layout;
	for (const auto& element : header.elements)
	{
		// The first element of each name is taken; a second one is an error, while other element
		// names pass through.
		if (element.name == "vertex" && !layout.vertex)
			layout.vertex = &element;
		else if (element.name == "face" && !layout.face)
			layout.face = &element;
		else if (element.name == "vertex" || element.name == "face")
			return Utils::makeUnexpected("the header declares the element \"" + element.name + "\" twice");
	}
	const Element* vertex = layout.vertex;
	if (!vertex)
		return Utils::makeUnexpected(std::string("the header declares no vertex element"));
	// Face indices are held as int, so a vertex count above INT_MAX could not be addressed.
	if (vertex->count > static_cast<uint64_t>(INT_MAX))
		return Utils::makeUnexpected(std::string("the header declares more vertices than can be indexed"));
	layout.x = vertex->find({"x"});
	layout.y = vertex->find({"y"});
	layout.z = vertex->find({"z"});
	// Positions are required; every other attribute is optional.
	if (layout.x < 0 || layout.y < 0 || layout.z < 0)
		return Utils::makeUnexpected(std::string("the vertex element lacks one of the scalar properties x, y, z"));
	layout.nx = vertex->find({"nx"});
	layout.ny = vertex->find({"ny"});
	layout.nz = vertex->find({"nz"});
	// Aliases are tried in order, so "red" wins over "r" when both exist.
	layout.red = vertex->find({"red", "r", "diffuse_red"});
	layout.green = vertex->find({"green", "g", "diffuse_green"});
	layout.blue = vertex->find({"blue", "b", "diffuse_blue"});
	layout.u = vertex->find({"u", "s", "texture_u", "texture_s"});
	layout.v = vertex->find({"v", "t", "texture_v", "texture_t"});
	// An attribute is read only when it is asked for and all its components exist: nx and ny
	// without nz give no normals.
	layout.readNormals = options.normals && layout.nx >= 0 && layout.ny >= 0 && layout.nz >= 0;
	layout.readColors = options.colors && layout.red >= 0 && layout.green >= 0 && layout.blue >= 0;
	layout.readTextureCoordinates = options.textureCoordinates && layout.u >= 0 && layout.v >= 0;
	// Without a face element the layout returns with indexList -1 and only vertices are read.
	if (!layout.face)
		return layout;
	const std::vector<Property>& faceProperties = layout.face->properties;
	// The loop does not stop at a match, so the last matching list wins when both names occur.
	for (size_t i = 0; i < faceProperties.size(); ++i)
		if (faceProperties[i].isList && (faceProperties[i].name == "vertex_indices" || faceProperties[i].name == "vertex_index"))
			layout.indexList = static_cast<int>(i);
	if (layout.indexList < 0)
		return Utils::makeUnexpected(std::string("the face element has no list property vertex_indices"));
	return layout;
}

/// Reads the element data into mesh arrays: the vertex element's positions and
/// the attributes the layout reads, the face element's index lists as
/// triangles; other elements' values are read past. The first problem ends it.
class ElementDataReader
{
public:
	// Holds references to the data, header, layout and options, which must all outlive it.
	ElementDataReader(const std::string& data, const Header& header, const MeshLayout& layout, const ReadOptions& options)
		: m_header(header)
		, m_layout(layout)
		, m_options(options)
		, m_reader(data, header.encoding)
	{}

	/// The problem that ended the reading, if any.
	std::optional<std::string> readInto(Detail::MeshArrays& arrays)
	{
		// Elements are walked in header order because that is their order in the data.
		for (const auto& element : m_header.elements)
		{
			// An element with no properties takes no bytes, so it is skipped even when its count
			// is large.
			if (element.properties.empty())
				continue;
			// countsBeyondData has already bounded these counts by the data size.
			reserve(element, arrays);
			// Sized per element; list properties leave their slot unwritten.
			m_values.resize(element.properties.size());
			for (uint64_t index = 0; index < element.count; ++index)
			{
				for (size_t p = 0; p < element.properties.size(); ++p)
					if (auto problem = readProperty(element, index, p, arrays))
						return problem;
				// A vertex is appended only after all its properties are read.
				if (&element == m_layout.vertex)
					appendVertex(element, arrays);
			}
		}
		return std::nullopt;
	}

private:
	/// The check of the counts against the data bounds each reservation.
	void reserve(const Element& element, Detail::MeshArrays& arrays) const
	{
		if (&element == m_layout.vertex)
		{
			arrays.vertices.reserve(element.count);
			if (m_layout.readNormals)
				arrays.normals.reserve(element.count);
			if (m_layout.readColors)
				arrays.colors.reserve(element.count);
			if (m_layout.readTextureCoordinates)
				arrays.textureCoordinates.reserve(element.count);
		}
		else if (&element == m_layout.face)
			arrays.faces.reserve(element.count);
	}

	std::optional<std::string> readProperty(const Element& element, uint64_t index, size_t p, Detail::MeshArrays& arrays)
	{
		const Property& property = element.properties[p];
		if (!property.isList)
		{
			if (!m_reader.read(property.type, m_values[p]))
				return truncated(element, index);
			return std::nullopt;
		}
		double countValue = 0;
		if (!m_reader.read(property.countType, countValue))
			return truncated(element, index);
		// NaN fails the first test; a count of 1e9 with 100 bytes left is refused before any item
		// is read.
		if (!(countValue >= 0) || countValue != std::floor(countValue) || countValue > static_cast<double>(m_reader.remaining()))
			return "a list of " + std::to_string(countValue) + " items cannot be held by the data (" + describe(element, index) +
				")";
		const size_t count = static_cast<size_t>(countValue);
		// Only the face's index list becomes corners; every other list is read and dropped.
		if (&element == m_layout.face && static_cast<int>(p) == m_layout.indexList)
			return readFace(element, index, property, count, arrays);
		double value = 0;
		for (size_t item = 0; item < count; ++item)
			if (!m_reader.read(property.type, value))
				return truncated(element, index);
		return std::nullopt;
	}

	std::optional<std::string> readFace(
		const Element& element, uint64_t index, const Property& property, size_t count, Detail::MeshArrays& arrays)
	{
		if (count < 3)
			return "face " + std::to_string(index) + " has " + std::to_string(count) + " corners; a face needs at least 3";
		// Polygons with more than three corners are read only when triangulate is set.
		if (count > 3 && !m_options.triangulate)
			return "face " + std::to_string(index) + " has " + std::to_string(count) + " corners; only triangles are read";
		m_corners.clear();
		for (size_t item = 0; item < count; ++item)
		{
			double value = 0;
			if (!m_reader.read(property.type, value))
				return truncated(element, index);
			// Checks that the index is a whole number in the range of int; this code does not
			// compare it with the vertex count.
			if (!(value >= 0) || value > static_cast<double>(INT_MAX) || value != std::floor(value))
				return "face " + std::to_string(index) + " has the vertex index " + std::to_string(value) + ", outside the " +
					std::to_string(m_layout.vertex->count) + " vertices";
			m_corners.push_back(static_cast<int>(value));
		}
		// m_corners is cleared and refilled for each face, so its storage is reused across faces.
		Detail::appendFan(arrays.faces, m_corners, m_corners.size());
		return std::nullopt;
	}

	void appendVertex(const Element& element, Detail::MeshArrays& arrays) const
	{
		const MeshLayout& at = m_layout;
		// findLayout guarantees x, y and z exist, so these slots are always valid.
		arrays.vertices.emplace_back(m_values[at.x], m_values[at.y], m_values[at.z]);
		if (at.readNormals)
			arrays.normals.emplace_back(m_values[at.nx], m_values[at.ny], m_values[at.nz]);
		if (at.readColors)
		{
			// Each channel is divided by the full intensity of its own type, so the channels may
			// have different types.
			auto channel = [&](int p) { return static_cast<float>(m_values[p] / fullIntensity(element.properties[p].type)); };
			arrays.colors.emplace_back(channel(at.red), channel(at.green), channel(at.blue));
		}
		if (at.readTextureCoordinates)
			arrays.textureCoordinates.emplace_back(static_cast<float>(m_values[at.u]), static_cast<float>(m_values[at.v]));
	}

	std::string truncated(const Element& element, uint64_t index) const
	{
		// badText is set only by a failed parse, which tells a bad token apart from the end of the
		// data.
		if (!m_reader.badText().empty())
			return "\"" + m_reader.badText() + "\" is no number (" + describe(element, index) + ")";
		return "the data ends in " + describe(element, index);
	}

	const Header& m_header;
	const MeshLayout& m_layout;
	const ReadOptions& m_options;
	ValueReader m_reader;
	/// The current element's scalar values, by property.
	std::vector<double> m_values;
	std::vector<int> m_corners;
};

}  // namespace

ReadResult readPLY(std::istream& in, const ReadOptions& options, std::string* textureFile)
{
	// Cleared first so a failed read never leaves an older name behind.
	if (textureFile)
		textureFile->clear();
	auto header = readHeader(in);
	if (!header)
		return failure(format, header.error());
	const std::string data = Detail::readRest(in);
	// Runs before findLayout and before readInto reserves any memory.
	if (auto problem = countsBeyondData(*header, data.size()))
		return failure(format, *problem);
	const auto layout = findLayout(*header, options);
	if (!layout)
		return failure(format, layout.error());
	Detail::MeshArrays arrays;
	if (auto problem = ElementDataReader(data, *header, *layout, options).readInto(arrays))
		return failure(format, *problem);
	auto mesh = arrays.build(format);
	// The texture name is handed out only when the mesh was built.
	if (mesh && textureFile)
		*textureFile = header->textureFile;
	return mesh;
}

}  // namespace MeshIO
}  // namespace Kestrova
