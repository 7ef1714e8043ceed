#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace ur_rtde {
namespace simulation {

/// Cuts a text stream into lines, without their line end ("\n" or "\r\n"). A
/// line longer than the limit is refused, so the text held never exceeds the
/// limit plus one read.
///
/// Used by one thread at a time.
class LineBuffer
{
public:
	/// For each complete line; false stops the cutting (the rest is dropped).
	using LineHandler = std::function<bool(const std::string& line)>;

	explicit LineBuffer(size_t lineLimit);

	/// Calls onLine for every line completed by the data, in order. Throws
	/// std::length_error (and drops what it held) when a line outgrows the limit;
	/// what onLine throws passes through, and what was held is dropped then too.
	void append(const char* data, size_t size, const LineHandler& onLine);
	size_t bufferedBytes() const { return m_text.size(); }

private:
	size_t m_lineLimit;
	std::string m_text;
};

}  // namespace simulation
}  // namespace ur_rtde
