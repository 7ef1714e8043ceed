/*
 * Cuts a byte stream into RTDE packages, each a 3-byte header (16-bit big-endian size including
 * the header, then a type byte) followed by its payload, and builds such packages. append compacts
 * consumed bytes and adds new ones; next takes out one complete package per call by moving m_start
 * forward.
 */
#include "Support/ur_rtde/PackageAssembler.h"

#include <stdexcept>
#include <string>

#include "Support/ur_rtde/ProtocolError.h"

namespace ur_rtde {

namespace {

constexpr size_t headerSize = 3;

}  // namespace

void PackageAssembler::append(const uint8_t* data, size_t size)
{
	// Drop consumed bytes before growing, so the buffer stays as large as the
	// biggest package in flight.
	if (m_start > 0 && (m_start == m_buffer.size() || m_buffer.size() + size > m_buffer.capacity()))
	{
		m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_start));
		m_start = 0;
	}
	m_buffer.insert(m_buffer.end(), data, data + size);
}

bool PackageAssembler::next(uint8_t& type, std::vector<uint8_t>& payload)
{
	if (bufferedBytes() < headerSize)
		return false;
	const uint8_t* header = m_buffer.data() + m_start;
	// Big-endian: header bytes 0x00 0x2A announce 42 bytes, header included, so the payload holds
	// 39.
	const size_t size = (static_cast<size_t>(header[0]) << 8) | header[1];
	// A size below 3 would give a payload ending before it starts and could leave m_start stuck,
	// so it is fatal.
	if (size < headerSize)
		throw ProtocolError("RTDE package header announces " + std::to_string(size) +
			" bytes, less than the header itself; the connection cannot continue");
	if (bufferedBytes() < size)
		return false;
	type = header[2];
	payload.assign(header + headerSize, header + size);
	m_start += size;
	// Resetting once everything is consumed lets append reuse the buffer without an erase.
	if (m_start == m_buffer.size())
	{
		m_buffer.clear();
		m_start = 0;
	}
	return true;
}

void PackageAssembler::clear()
{
	m_buffer.clear();
	m_start = 0;
}

std::vector<uint8_t> encodePackage(uint8_t type, const std::vector<uint8_t>& payload)
{
	const size_t size = payload.size() + headerSize;
	// 0xFFFF is the largest 16-bit size: a payload of 65532 bytes fits, one of 65533 does not.
	if (size > 0xFFFF)
		throw std::length_error("RTDE payload of " + std::to_string(payload.size()) + " bytes does not fit one package");
	std::vector<uint8_t> package;
	package.reserve(size);
	package.push_back(static_cast<uint8_t>(size >> 8));
	package.push_back(static_cast<uint8_t>(size));
	package.push_back(type);
	package.insert(package.end(), payload.begin(), payload.end());
	return package;
}

}  // namespace ur_rtde
