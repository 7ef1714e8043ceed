#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Kestrova {

/// An 8-bit image (one grey or three colour channels, rows top to bottom,
/// channels interleaved) whose pixel buffer copies share until one of them asks
/// to own it alone (makeExclusive) or is written through mutableData.
///
/// Not synchronised: an image is used by one thread at a time. Two images that
/// share a buffer may be read from different threads.
class SharedImage
{
public:
	/// Where pixel memory lives; this host keeps every image in main memory.
	enum Location
	{
		MainMemory = 1
	};

	SharedImage() = default;
	/// A black image; sizes that are not positive, or channels other than 1 and 3,
	/// give an empty image.
	SharedImage(int width, int height, int channels);
	/// An image holding a copy of `pixels` (width · height · channels bytes).
	SharedImage(int width, int height, int channels, const uint8_t* pixels);

	int width() const { return m_width; }
	int height() const { return m_height; }
	int channels() const { return m_channels; }
	bool empty() const { return !m_pixels || m_pixels->empty(); }
	/// Bytes per row.
	int stride() const { return m_width * m_channels; }

	const uint8_t* data() const { return m_pixels ? m_pixels->data() : nullptr; }
	/// Writable pixels; the buffer is first made this image's own.
	uint8_t* mutableData();

	/// Makes this image the only owner of its pixel buffer in the given memory
	/// location (copying the buffer when other images share it), so that later
	/// changes of the others cannot reach it.
	void makeExclusive(int location = MainMemory);
	/// True when no other image shares the buffer.
	bool isExclusive() const { return !m_pixels || m_pixels.use_count() == 1; }

	/// A deep copy with a buffer of its own.
	std::unique_ptr<SharedImage> clone() const;

private:
	int m_width = 0;
	int m_height = 0;
	int m_channels = 0;
	std::shared_ptr<std::vector<uint8_t>> m_pixels;
};

}  // namespace Kestrova
