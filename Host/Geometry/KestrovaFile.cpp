/*
 * Reads and writes the host's data file. The file holds an eight-byte signature and a 32-bit entry
 * count. Each entry then has a length-prefixed kind, a length-prefixed name, sixteen doubles of
 * the matrix to world row by row, and a PLY payload with a 64-bit length. load() walks every entry
 * through a bounds-checked cursor and builds meshes only for entries of kind "mesh" at the
 * requested index; it fails as a whole on any inconsistency. write() produces the same layout from
 * a list of meshes.
 */
#include "Host/Geometry/KestrovaFile.h"

#include <cstring>
#include <sstream>

#include "Host/Core/ByteBufferStream.h"
#include "Host/Geometry/Mesh.h"
#include "Host/Geometry/MeshIO.h"

namespace Kestrova {

const char KestrovaFile::magic[8] = {'K', 'S', 'V', 'D', 'A', 'T', 'A', '1'};

namespace {

// These are upper bounds on the prefixed lengths. write() cuts names to maxNameLength, so its
// output stays within what load() accepts.
constexpr uint32_t maxKindLength = 64;
constexpr uint32_t maxNameLength = 1 << 16;
const std::string meshKind = "mesh";

/// Reads little-endian numbers and byte runs, never past the end.
class Cursor
{
public:
	Cursor(const std::vector<char>& bytes)
		: m_bytes(bytes)
	{}
	template <typename T>
	bool read(T& value)
	{
		// Each read checks the remaining bytes first, so a short buffer gives false and leaves the
		// position unchanged.
		if (remaining() < sizeof(T))
			return false;
		std::memcpy(&value, m_bytes.data() + m_position, sizeof(T));  // little-endian host
		m_position += sizeof(T);
		return true;
	}
	bool read(size_t length, const char*& start)
	{
		if (remaining() < length)
			return false;
		start = m_bytes.data() + m_position;
		m_position += length;
		return true;
	}
	size_t remaining() const { return m_bytes.size() - m_position; }
	size_t position() const { return m_position; }

private:
	const std::vector<char>& m_bytes;
	size_t m_position = 0;
};

template <typename T>
void append(std::vector<char>& bytes, const T& value)
{
	const char* start = reinterpret_cast<const char*>(&value);
	bytes.insert(bytes.end(), start, start + sizeof(T));
}

}  // namespace

KestrovaFile::KestrovaFile(std::vector<char>& bytes)
	: m_bytes(bytes)
{}

std::optional<OwningDataList> KestrovaFile::load(int index)
{
	m_error.clear();
	auto fail = [this](const std::string& message) -> std::optional<OwningDataList> {
		m_error = "Damaged data file: " + message;
		return std::nullopt;
	};
	Cursor cursor(m_bytes);
	const char* start = nullptr;
	if (!cursor.read(sizeof(magic), start) || std::memcmp(start, magic, sizeof(magic)) != 0)
	{
		m_error = "Not a data file: it does not begin with \"KSVDATA1\"";
		return std::nullopt;
	}
	uint32_t count = 0;
	if (!cursor.read(count))
		return fail("the entry count is missing");
	// -1 means every entry; any other negative index, or one at or past the count, is refused
	// before parsing.
	if (index < -1 || (index >= 0 && static_cast<uint32_t>(index) >= count))
	{
		m_error = "The data file holds " + std::to_string(count) + " entries; there is no entry " + std::to_string(index);
		return std::nullopt;
	}
	OwningDataList result;
	for (uint32_t entry = 0; entry < count; ++entry)
	{
		// Every entry is parsed even when only one is wanted, so damage anywhere in the file fails
		// the load.
		const std::string where = " (entry " + std::to_string(entry) + " of " + std::to_string(count) + ")";
		uint32_t kindLength = 0, nameLength = 0;
		const char* kind = nullptr;
		const char* name = nullptr;
		if (!cursor.read(kindLength) || kindLength > maxKindLength || !cursor.read(kindLength, kind))
			return fail("malformed kind" + where);
		if (!cursor.read(nameLength) || nameLength > maxNameLength || !cursor.read(nameLength, name))
			return fail("malformed name" + where);
		Eigen::Matrix4d matrix;
		for (int r = 0; r < 4; ++r)
			for (int c = 0; c < 4; ++c)
				if (!cursor.read(matrix(r, c)))
					return fail("the matrix is cut short" + where);
		uint64_t payloadLength = 0;
		const char* payload = nullptr;
		// The 64-bit payload length is compared with the remaining bytes before it is used.
		if (!cursor.read(payloadLength) || payloadLength > cursor.remaining() || !cursor.read(payloadLength, payload))
			return fail("the content is cut short" + where);
		// Entries of other indices or kinds are skipped only after being read. This way the index
		// counts every entry and the cursor always lands on the next one.
		if (index >= 0 && entry != static_cast<uint32_t>(index))
			continue;
		if (std::string(kind, kindLength) != meshKind)
			continue;
		// Only loaded entries have their matrix checked; a non-finite entry or a bottom row other
		// than (0, 0, 0, 1) fails the load.
		if (!matrix.allFinite() || matrix.row(3) != Eigen::RowVector4d(0, 0, 0, 1))
			return fail("the matrix is not an affine transform" + where);
		ByteBufferStream stream(ByteBufferView(payload, payloadLength));
		auto mesh = MeshIO::readPLY(stream);
		if (!mesh)
			return fail(mesh.error() + where);
		mesh.value()->setName(std::string(name, nameLength));
		mesh.value()->setMatrixToWorld(matrix);
		result.add(std::move(mesh).value());
	}
	// Bytes left after the last counted entry make the file count as damaged.
	if (cursor.remaining() != 0)
		return fail(std::to_string(cursor.remaining()) + " bytes follow the last entry");
	return result;
}

std::optional<std::vector<char>> KestrovaFile::write(const DataList& data, std::string* error)
{
	std::vector<char> bytes(magic, magic + sizeof(magic));
	// The count covers every item of the list. Any non-mesh ends the write with nothing, so a
	// written count always matches its entries.
	append(bytes, static_cast<uint32_t>(data.size()));
	for (Data* item : data)
	{
		const auto* mesh = dynamic_cast<const Mesh*>(item);
		if (!mesh)
		{
			if (error)
				*error = "A data file holds only meshes; \"" + (item ? item->name() : std::string()) + "\" is none";
			return std::nullopt;
		}
		std::ostringstream payload;
		MeshIO::writePLY(payload, *mesh, true);
		const std::string name = mesh->name().substr(0, maxNameLength);
		append(bytes, static_cast<uint32_t>(meshKind.size()));
		bytes.insert(bytes.end(), meshKind.begin(), meshKind.end());
		append(bytes, static_cast<uint32_t>(name.size()));
		bytes.insert(bytes.end(), name.begin(), name.end());
		const Eigen::Matrix4d matrix = mesh->matrixToWorld();
		for (int r = 0; r < 4; ++r)
			for (int c = 0; c < 4; ++c)
				append(bytes, matrix(r, c));
		const std::string content = payload.str();
		append(bytes, static_cast<uint64_t>(content.size()));
		bytes.insert(bytes.end(), content.begin(), content.end());
	}
	return bytes;
}

}  // namespace Kestrova
