#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace ur_rtde {

/// Reads big-endian values from a byte range, front to back. Reading past the
/// end throws ProtocolError naming what was being read; the range is not owned.
class ByteReader
{
public:
	ByteReader(const uint8_t* data, size_t size)
		: m_data(data)
		, m_size(size)
	{}

	uint8_t getUInt8();
	/// Any non-zero byte is true.
	bool getBool() { return getUInt8() != 0; }
	uint16_t getUInt16();
	uint32_t getUInt32();
	int32_t getInt32() { return static_cast<int32_t>(getUInt32()); }
	uint64_t getUInt64();
	double getDouble();
	/// The next count bytes as characters.
	std::string getText(size_t count);
	/// Everything left, as characters.
	std::string getRemainingText() { return getText(remaining()); }
	template <size_t N>
	std::array<double, N> getDoubles()
	{
		std::array<double, N> values{};
		for (double& value : values)
			value = getDouble();
		return values;
	}
	void skip(size_t count);

	size_t remaining() const { return m_size - m_position; }
	size_t position() const { return m_position; }

private:
	void require(size_t count) const;

	const uint8_t* m_data;
	size_t m_size;
	size_t m_position = 0;
};

}  // namespace ur_rtde
