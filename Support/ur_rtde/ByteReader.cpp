/*
 * Reads big-endian integers, doubles and text from a byte range. Each read calls require before
 * touching the data and then moves the position forward past what it read.
 */
#include "Support/ur_rtde/ByteReader.h"

#include <cstring>

#include "Support/ur_rtde/ProtocolError.h"

namespace ur_rtde {

void ByteReader::require(size_t count) const
{
	// Compares with remaining() instead of adding count to m_position, so a huge count cannot
	// overflow the sum.
	if (count > remaining())
		throw ProtocolError("RTDE payload ends after " + std::to_string(m_size) + " bytes, " + std::to_string(count) +
			" more were expected at byte " + std::to_string(m_position));
}

uint8_t ByteReader::getUInt8()
{
	require(1);
	return m_data[m_position++];
}

uint16_t ByteReader::getUInt16()
{
	require(2);
	// Most significant byte first: bytes 0x01 0x02 give 0x0102, which is 258.
	const uint16_t value = static_cast<uint16_t>((m_data[m_position] << 8) | m_data[m_position + 1]);
	m_position += 2;
	return value;
}

uint32_t ByteReader::getUInt32()
{
	require(4);
	uint32_t value = 0;
	for (int i = 0; i < 4; ++i)
		value = (value << 8) | m_data[m_position + i];
	m_position += 4;
	return value;
}

uint64_t ByteReader::getUInt64()
{
	require(8);
	uint64_t value = 0;
	for (int i = 0; i < 8; ++i)
		value = (value << 8) | m_data[m_position + i];
	m_position += 8;
	return value;
}

double ByteReader::getDouble()
{
	const uint64_t bits = getUInt64();
	double value = 0.0;
	// Copies the 64 bits into the double instead of casting a pointer, so the integer's bit
	// pattern becomes the double's bit pattern.
	std::memcpy(&value, &bits, sizeof(value));
	return value;
}

std::string ByteReader::getText(size_t count)
{
	require(count);
	std::string text(reinterpret_cast<const char*>(m_data + m_position), count);
	m_position += count;
	return text;
}

void ByteReader::skip(size_t count)
{
	require(count);
	m_position += count;
}

}  // namespace ur_rtde
