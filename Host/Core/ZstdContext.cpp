/*
 * Wraps libzstd one-shot calls. Decompression checks the frame header before it allocates, and it
 * builds a fresh decoder context on each call.
 */
#include "Host/Core/ZstdContext.h"

#include <zstd.h>

namespace Kestrova {
namespace Compression {
namespace zstd {

std::optional<ByteBuffer> Context::decompress(const ByteBufferView& frame, size_t maxSize) const
{
	unsigned long long declared = ZSTD_getFrameContentSize(frame.data(), frame.size());
	// Frames that do not declare their size are rejected, and the declared size is checked against
	// maxSize before any memory is reserved.
	if (declared == ZSTD_CONTENTSIZE_ERROR || declared == ZSTD_CONTENTSIZE_UNKNOWN || declared > maxSize)
		return std::nullopt;
	// The frame must use the whole input: trailing bytes or a truncated frame make this differ
	// from the input size, or return an error code.
	if (ZSTD_findFrameCompressedSize(frame.data(), frame.size()) != frame.size())
		return std::nullopt;
	ByteBuffer out(static_cast<size_t>(declared));
	std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx*)> context(ZSTD_createDCtx(), &ZSTD_freeDCtx);
	if (!context)
		return std::nullopt;
	size_t written = ZSTD_decompressDCtx(context.get(), out.data(), out.size(), frame.data(), frame.size());
	// The output must fill exactly the declared size.
	if (ZSTD_isError(written) || written != out.size())
		return std::nullopt;
	return out;
}

ByteBuffer Context::compress(const ByteBufferView& data, int level) const
{
	// compressBound is the worst-case output size. On an error the buffer is shrunk to empty.
	ByteBuffer out(ZSTD_compressBound(data.size()));
	size_t written = ZSTD_compress(out.data(), out.size(), data.data(), data.size(), level);
	out.resize(ZSTD_isError(written) ? 0 : written);
	return out;
}

}  // namespace zstd
}  // namespace Compression
}  // namespace Kestrova
