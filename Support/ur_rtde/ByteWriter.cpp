/*
 * Appends numbers to the caller's byte vector most significant byte first. Each byte is the value
 * shifted right and cut to its low eight bits; doubles go through their 64-bit pattern.
 */
#include "Support/ur_rtde/ByteWriter.h"

#include <cstring>

namespace ur_rtde {

void ByteWriter::putUInt16(uint16_t value)
{
	m_out.push_back(static_cast<uint8_t>(value >> 8));
	m_out.push_back(static_cast<uint8_t>(value));
}

void ByteWriter::putUInt32(uint32_t value)
{
	// Shifts of 24, 16, 8 and 0: 0x01020304 is appended as 01 02 03 04.
	for (int shift = 24; shift >= 0; shift -= 8)
		m_out.push_back(static_cast<uint8_t>(value >> shift));
}

void ByteWriter::putUInt64(uint64_t value)
{
	for (int shift = 56; shift >= 0; shift -= 8)
		m_out.push_back(static_cast<uint8_t>(value >> shift));
}

void ByteWriter::putDouble(double value)
{
	uint64_t bits = 0;
	static_assert(sizeof(bits) == sizeof(value));
	std::memcpy(&bits, &value, sizeof(bits));
	putUInt64(bits);
}

void ByteWriter::putText(const std::string& text)
{
	m_out.insert(m_out.end(), text.begin(), text.end());
}

}  // namespace ur_rtde
