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

const std::string format = "PLY";

enum class Encoding
{
	Ascii,
	BinaryLittleEndian,
	BinaryBigEndian
};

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

bool isInteger(ScalarType type)
{
	return type != ScalarType::Float32 && type != ScalarType::Float64;
}

/// The value an integer colour channel has at full intensity.
double fullIntensity(ScalarType type)
{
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

struct Property
{
	std::string name;
	ScalarType type = ScalarType::Float32;
	bool isList = false;
	ScalarType countType = ScalarType::UInt8;
};

struct Element
{
	std::string name;
	uint64_t count = 0;
	std::vector<Property> properties;

	/// The fewest bytes one element can take in the data.
	uint64_t minimumSize(Encoding encoding) const
	{
		uint64_t size = 0;
		for (const auto& property : properties)
			if (encoding == Encoding::Ascii)
				size += 2;  // a digit and a separator
			else
				size += sizeOf(property.isList ? property.countType : property.type);
		return size;
	}
	int find(std::initializer_list<const char*> names) const
	{
		for (const char* name : names)
			for (size_t i = 0; i < properties.size(); ++i)
				if (!properties[i].isList && properties[i].name == name)
					return static_cast<int>(i);
		return -1;
	}
};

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
	if (!std::getline(in, line) || String::replaceAllCopy(line, "\r", "") != "ply")
		return Utils::makeUnexpected(std::string("the data does not begin with \"ply\""));
	bool hasFormat = false;
	while (true)
	{
		if (!std::getline(in, line))
			return Utils::makeUnexpected(std::string("the header has no \"end_header\" line"));
		headerSize += line.size() + 1;
		if (headerSize > maxHeaderSize)
			return Utils::makeUnexpected(std::string("the header is longer than 1 MiB"));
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
			if (tokens.size() >= 3 && tokens[1] == "TextureFile")
				header.textureFile = line.substr(tokens[2].data() - line.data());
			continue;
		}
		if (keyword == "format")
		{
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
			long long count = -1;
			if (tokens.size() != 3 || !Detail::parseInteger(tokens[2], count) || count < 0)
				return Utils::makeUnexpected("malformed element line \"" + line + "\"");
			header.elements.push_back({std::string(tokens[1]), static_cast<uint64_t>(count), {}});
		}
		else if (keyword == "property")
		{
			if (header.elements.empty())
				return Utils::makeUnexpected("property before any element: \"" + line + "\"");
			Property property;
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
				property = {std::string(tokens[2]), *type, false, ScalarType::UInt8};
			}
			else
				return Utils::makeUnexpected("malformed property line \"" + line + "\"");
			header.elements.back().properties.push_back(property);
		}
		else
			return Utils::makeUnexpected("unknown header line \"" + line + "\"");
	}
	if (!hasFormat)
		return Utils::makeUnexpected(std::string("the header has no format line"));
	return header;
}

/// Reads the values of the data, text or binary, one at a time.
class ValueReader
{
public:
	ValueReader(const std::string& data, Encoding encoding)
		: m_data(data)
		, m_encoding(encoding)
		, m_tokens(data)
	{}

	/// False at the end of the data or for text that is no number.
	bool read(ScalarType type, double& value)
	{
		if (m_encoding == Encoding::Ascii)
		{
			const auto token = m_tokens.next();
			if (token.empty())
				return false;
			if (!Detail::parseNumber(token, value))
			{
				m_badText = std::string(token.substr(0, 40));
				return false;
			}
			return true;
		}
		const size_t size = sizeOf(type);
		if (m_data.size() - m_position < size)
			return false;
		unsigned char bytes[8];
		std::memcpy(bytes, m_data.data() + m_position, size);
		m_position += size;
		const bool bigEndianData = m_encoding == Encoding::BinaryBigEndian;
		const uint16_t probe = 1;
		const bool bigEndianHost = *reinterpret_cast<const unsigned char*>(&probe) == 0;
		if (bigEndianData != bigEndianHost)
			for (size_t i = 0; i < size / 2; ++i)
				std::swap(bytes[i], bytes[size - 1 - i]);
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

	size_t remaining() const { return m_encoding == Encoding::Ascii ? m_tokens.remaining() : m_data.size() - m_position; }
	/// The text that was not a number, after a failed read.
	const std::string& badText() const { return m_badText; }

private:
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

std::string describe(const Element& element, uint64_t index)
{
	return element.name + " " + std::to_string(index) + " of " + std::to_string(element.count);
}

}  // namespace

ReadResult readPLY(std::istream& in, const ReadOptions& options, std::string* textureFile)
{
	if (textureFile)
		textureFile->clear();
	auto header = readHeader(in);
	if (!header)
		return failure(format, header.error());
	const std::string data = Detail::readRest(in);

	// Refuse counts the data cannot hold before anything is allocated for them.
	long double needed = 0;
	for (const auto& element : header->elements)
		needed += static_cast<long double>(element.count) * element.minimumSize(header->encoding);
	if (needed > static_cast<long double>(data.size()) + 1)
	{
		std::string counts;
		for (const auto& element : header->elements)
			counts += (counts.empty() ? "" : ", ") + std::to_string(element.count) + " " + element.name;
		return failure(format,
			"the header declares " + counts + " elements, but only " + std::to_string(data.size()) + " bytes of data follow");
	}

	const Element* vertexElement = nullptr;
	const Element* faceElement = nullptr;
	for (const auto& element : header->elements)
	{
		if (element.name == "vertex" && !vertexElement)
			vertexElement = &element;
		else if (element.name == "face" && !faceElement)
			faceElement = &element;
		else if (element.name == "vertex" || element.name == "face")
			return failure(format, "the header declares the element \"" + element.name + "\" twice");
	}
	if (!vertexElement)
		return failure(format, "the header declares no vertex element");
	if (vertexElement->count > static_cast<uint64_t>(INT_MAX))
		return failure(format, "the header declares more vertices than can be indexed");
	const int x = vertexElement->find({"x"}), y = vertexElement->find({"y"}), z = vertexElement->find({"z"});
	if (x < 0 || y < 0 || z < 0)
		return failure(format, "the vertex element lacks one of the scalar properties x, y, z");
	const int nx = vertexElement->find({"nx"}), ny = vertexElement->find({"ny"}), nz = vertexElement->find({"nz"});
	const int red = vertexElement->find({"red", "r", "diffuse_red"});
	const int green = vertexElement->find({"green", "g", "diffuse_green"});
	const int blue = vertexElement->find({"blue", "b", "diffuse_blue"});
	const int u = vertexElement->find({"u", "s", "texture_u", "texture_s"});
	const int v = vertexElement->find({"v", "t", "texture_v", "texture_t"});
	const bool readNormals = options.normals && nx >= 0 && ny >= 0 && nz >= 0;
	const bool readColors = options.colors && red >= 0 && green >= 0 && blue >= 0;
	const bool readTextureCoordinates = options.textureCoordinates && u >= 0 && v >= 0;
	int indexProperty = -1;
	if (faceElement)
		for (size_t i = 0; i < faceElement->properties.size(); ++i)
			if (faceElement->properties[i].isList &&
				(faceElement->properties[i].name == "vertex_indices" || faceElement->properties[i].name == "vertex_index"))
				indexProperty = static_cast<int>(i);
	if (faceElement && indexProperty < 0)
		return failure(format, "the face element has no list property vertex_indices");

	ValueReader reader(data, header->encoding);
	Detail::MeshArrays arrays;
	std::vector<double> values;
	std::vector<int> corners;
	for (const auto& element : header->elements)
	{
		if (element.properties.empty())
			continue;
		const bool isVertex = &element == vertexElement;
		const bool isFace = &element == faceElement;
		// The check above bounds each count by the size of the data.
		if (isVertex)
		{
			arrays.vertices.reserve(element.count);
			if (readNormals)
				arrays.normals.reserve(element.count);
			if (readColors)
				arrays.colors.reserve(element.count);
			if (readTextureCoordinates)
				arrays.textureCoordinates.reserve(element.count);
		}
		else if (isFace)
			arrays.faces.reserve(element.count);
		values.resize(element.properties.size());
		for (uint64_t index = 0; index < element.count; ++index)
		{
			for (size_t p = 0; p < element.properties.size(); ++p)
			{
				const auto& property = element.properties[p];
				auto truncated = [&] {
					if (!reader.badText().empty())
						return failure(format, "\"" + reader.badText() + "\" is no number (" + describe(element, index) + ")");
					return failure(format, "the data ends in " + describe(element, index));
				};
				if (!property.isList)
				{
					if (!reader.read(property.type, values[p]))
						return truncated();
					continue;
				}
				double countValue = 0;
				if (!reader.read(property.countType, countValue))
					return truncated();
				if (!(countValue >= 0) || countValue != std::floor(countValue) ||
					countValue > static_cast<double>(reader.remaining()))
					return failure(format,
						"a list of " + std::to_string(countValue) + " items cannot be held by the data (" +
							describe(element, index) + ")");
				const size_t count = static_cast<size_t>(countValue);
				const bool isIndexList = isFace && static_cast<int>(p) == indexProperty;
				if (isIndexList)
				{
					if (count < 3)
						return failure(format,
							"face " + std::to_string(index) + " has " + std::to_string(count) +
								" corners; a face needs at least 3");
					if (count > 3 && !options.triangulate)
						return failure(format,
							"face " + std::to_string(index) + " has " + std::to_string(count) +
								" corners; only triangles are read");
					corners.clear();
				}
				for (size_t item = 0; item < count; ++item)
				{
					double value = 0;
					if (!reader.read(property.type, value))
						return truncated();
					if (isIndexList)
					{
						if (!(value >= 0) || value > static_cast<double>(INT_MAX) || value != std::floor(value))
							return failure(format,
								"face " + std::to_string(index) + " has the vertex index " + std::to_string(value) +
									", outside the " + std::to_string(vertexElement->count) + " vertices");
						corners.push_back(static_cast<int>(value));
					}
				}
				if (isIndexList)
					Detail::appendFan(arrays.faces, corners, corners.size());
			}
			if (isVertex)
			{
				arrays.vertices.emplace_back(values[x], values[y], values[z]);
				if (readNormals)
					arrays.normals.emplace_back(values[nx], values[ny], values[nz]);
				if (readColors)
				{
					auto channel = [&](int p) {
						return static_cast<float>(values[p] / fullIntensity(element.properties[p].type));
					};
					arrays.colors.emplace_back(channel(red), channel(green), channel(blue));
				}
				if (readTextureCoordinates)
					arrays.textureCoordinates.emplace_back(static_cast<float>(values[u]), static_cast<float>(values[v]));
			}
		}
	}
	auto mesh = arrays.build(format);
	if (mesh && textureFile)
		*textureFile = header->textureFile;
	return mesh;
}

}  // namespace MeshIO
}  // namespace Kestrova
