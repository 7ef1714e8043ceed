#pragma once

#include <istream>
#include <streambuf>

#include "Host/Core/ByteBuffer.h"

namespace Kestrova {

/// An input stream over bytes owned elsewhere (a ByteBufferView): the stream
/// reads them in place, without a copy, and can seek. Valid only while the
/// bytes live. One thread at a time, like any std::istream.
class ByteBufferStream : public std::istream
{
public:
	explicit ByteBufferStream(const ByteBufferView& bytes);
	ByteBufferStream(const ByteBufferStream&) = delete;
	ByteBufferStream& operator=(const ByteBufferStream&) = delete;

private:
	class Buffer : public std::streambuf
	{
	public:
		explicit Buffer(const ByteBufferView& bytes);

	protected:
		pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode which) override;
		pos_type seekpos(pos_type position, std::ios_base::openmode which) override;
		std::streamsize showmanyc() override;
	};

	Buffer m_buffer;
};

}  // namespace Kestrova
