/*
 * ByteBuffer owns its bytes in a vector. ByteBufferView points at bytes held elsewhere and can be
 * built from a ByteBuffer without copying. toString on either copies every byte, zero bytes
 * included, into a std::string.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Kestrova {

/// Owned bytes.
class ByteBuffer
{
public:
	ByteBuffer() = default;
	explicit ByteBuffer(size_t size)
		: m_bytes(size)
	{}
	// Copies the range [data, data + size) into the buffer.
	ByteBuffer(const void* data, size_t size)
		: m_bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size)
	{}
	explicit ByteBuffer(std::vector<uint8_t> bytes)
		: m_bytes(std::move(bytes))
	{}
	// Uses text.size(), so embedded zero bytes are kept.
	static ByteBuffer fromString(const std::string& text) { return ByteBuffer(text.data(), text.size()); }

	uint8_t* data() { return m_bytes.data(); }
	const uint8_t* data() const { return m_bytes.data(); }
	size_t size() const { return m_bytes.size(); }
	bool empty() const { return m_bytes.empty(); }
	// Growing fills the new bytes with zero; any resize may move the storage, which leaves earlier
	// views pointing at the old bytes.
	void resize(size_t size) { m_bytes.resize(size); }
	std::string toString() const { return std::string(reinterpret_cast<const char*>(m_bytes.data()), m_bytes.size()); }

	// Equal only when both sizes and every byte match.
	bool operator==(const ByteBuffer& other) const { return m_bytes == other.m_bytes; }
	bool operator!=(const ByteBuffer& other) const { return m_bytes != other.m_bytes; }

private:
	std::vector<uint8_t> m_bytes;
};

/// A view of bytes owned elsewhere; valid only while the owner lives.
class ByteBufferView
{
public:
	ByteBufferView() = default;
	ByteBufferView(const void* data, size_t size)
		: m_data(static_cast<const uint8_t*>(data))
		, m_size(size)
	{}
	// Implicit, so a ByteBuffer can be passed wherever a view is taken. The view lasts only while
	// that buffer is alive and unresized.
	ByteBufferView(const ByteBuffer& buffer)
		: m_data(buffer.data())
		, m_size(buffer.size())
	{}

	const uint8_t* data() const { return m_data; }
	size_t size() const { return m_size; }
	std::string toString() const { return std::string(reinterpret_cast<const char*>(m_data), m_size); }

private:
	// A default view is empty: null data and size 0.
	const uint8_t* m_data = nullptr;
	size_t m_size = 0;
};

}  // namespace Kestrova
