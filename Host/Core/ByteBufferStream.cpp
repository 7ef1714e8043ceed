/*
 * Buffer makes the viewed bytes the get area of a streambuf, so the istream reads them in place.
 * seekoff and seekpos move the read pointer inside that area, and showmanyc reports the bytes
 * left. The stream starts with a null buffer because the base class is constructed before
 * m_buffer, then attaches m_buffer.
 */
#include "Host/Core/ByteBufferStream.h"

namespace Kestrova {

ByteBufferStream::Buffer::Buffer(const ByteBufferView& bytes)
{
	// The get area only ever reads: the const cast is what std::streambuf's interface needs.
	char* begin = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
	setg(begin, begin, begin + bytes.size());
}

std::streambuf::pos_type ByteBufferStream::Buffer::seekoff(
	off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode which)
{
	// Only the input side can be positioned; a request for the output side alone fails with -1.
	if (!(which & std::ios_base::in))
		return pos_type(off_type(-1));
	off_type base = 0;
	if (direction == std::ios_base::cur)
		base = gptr() - eback();
	else if (direction == std::ios_base::end)
		base = egptr() - eback();
	// With 10 bytes and the read pointer at 4, seekoff(-3, cur) gives 1. seekoff(1, end) gives 11,
	// which is past 10, so it fails and the pointer stays put.
	const off_type target = base + offset;
	if (target < 0 || target > egptr() - eback())
		return pos_type(off_type(-1));
	setg(eback(), eback() + target, egptr());
	return pos_type(target);
}

std::streambuf::pos_type ByteBufferStream::Buffer::seekpos(pos_type position, std::ios_base::openmode which)
{
	return seekoff(off_type(position), std::ios_base::beg, which);
}

std::streamsize ByteBufferStream::Buffer::showmanyc()
{
	const std::streamsize left = egptr() - gptr();
	// -1 follows the streambuf convention for "no more characters".
	return left > 0 ? left : -1;
}

ByteBufferStream::ByteBufferStream(const ByteBufferView& bytes)
	: std::istream(nullptr)
	, m_buffer(bytes)
{
	// basic_ios::rdbuf also clears the badbit that the null buffer set.
	rdbuf(&m_buffer);
}

}  // namespace Kestrova
