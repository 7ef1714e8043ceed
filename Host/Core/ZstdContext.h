#pragma once

#include <memory>
#include <optional>

#include "Host/Core/ByteBuffer.h"

namespace Kestrova {
namespace Compression {
namespace zstd {

/// zstd compression and decompression. One context may be used from several
/// threads at once: each call takes its own libzstd context, so concurrent
/// queries never share decoder state.
class Context
{
public:
	Context() = default;

	/// The content of one complete zstd frame; nothing when the data is not a
	/// valid frame, is truncated, or declares more than maxSize bytes.
	std::optional<ByteBuffer> decompress(const ByteBufferView& frame, size_t maxSize = size_t(1) << 30) const;
	ByteBuffer compress(const ByteBufferView& data, int level = 19) const;
};

}  // namespace zstd
}  // namespace Compression
}  // namespace Kestrova
