#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ur_rtde {

/// Cuts the byte stream of an RTDE connection into packages. TCP hands over
/// arbitrary pieces: a read may hold part of a package or several packages, so
/// bytes are buffered until a package's size (which counts its 3-byte header) is
/// complete.
///
/// Used by one thread at a time (the connection's reader); no locks. The buffer
/// grows to the largest package seen and is reused, so a steady stream of
/// packages does not allocate.
class PackageAssembler
{
public:
	void append(const uint8_t* data, size_t size);

	/// Moves the next complete package out: its type byte and its payload (the
	/// bytes after the header; payload is overwritten, its capacity reused).
	/// False when no complete package is buffered. Throws ProtocolError for a
	/// header whose size is below 3: the stream cannot be resynchronised.
	bool next(uint8_t& type, std::vector<uint8_t>& payload);

	size_t bufferedBytes() const { return m_buffer.size() - m_start; }
	void clear();

private:
	std::vector<uint8_t> m_buffer;
	size_t m_start = 0;
};

/// A whole package: header (size including the header, type) and payload.
/// Throws std::length_error for a payload that does not fit the 16-bit size.
std::vector<uint8_t> encodePackage(uint8_t type, const std::vector<uint8_t>& payload);

}  // namespace ur_rtde
