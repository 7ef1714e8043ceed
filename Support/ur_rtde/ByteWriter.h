#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ur_rtde {

/// Appends values to a byte vector in network byte order (big-endian), as every
/// number on the controller's binary interfaces is sent. Doubles are written as
/// their IEEE-754 bit pattern, never through a reinterpreted pointer.
class ByteWriter
{
public:
	explicit ByteWriter(std::vector<uint8_t>& out)
		: m_out(out)
	{}

	void putUInt8(uint8_t value) { m_out.push_back(value); }
	void putBool(bool value) { m_out.push_back(value ? 1 : 0); }
	void putUInt16(uint16_t value);
	void putUInt32(uint32_t value);
	void putInt32(int32_t value) { putUInt32(static_cast<uint32_t>(value)); }
	void putUInt64(uint64_t value);
	void putDouble(double value);
	/// The characters only: no length, no terminator.
	void putText(const std::string& text);
	template <size_t N>
	void putDoubles(const std::array<double, N>& values)
	{
		for (double value : values)
			putDouble(value);
	}

private:
	std::vector<uint8_t>& m_out;
};

}  // namespace ur_rtde
