#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Kestrova {

/// An 8-bit image in memory: rows top to bottom, pixels left to right,
/// channels interleaved (1 grey, 3 RGB, 4 RGBA).
///
/// A plain value; not guarded. Meshes share their texture image as immutable
/// data, so an image handed to a mesh is not changed any more.
class MemImage
{
public:
	MemImage() = default;
	/// A black image; a width, height or channel count out of range gives an empty image.
	MemImage(int width, int height, int channels)
	{
		if (width > 0 && height > 0 && (channels == 1 || channels == 3 || channels == 4))
		{
			m_width = width;
			m_height = height;
			m_channels = channels;
			m_pixels.assign(static_cast<size_t>(width) * height * channels, 0);
		}
	}

	int width() const { return m_width; }
	int height() const { return m_height; }
	int channels() const { return m_channels; }
	bool empty() const { return m_pixels.empty(); }
	size_t bytesPerLine() const { return static_cast<size_t>(m_width) * m_channels; }

	uint8_t* data() { return m_pixels.data(); }
	const uint8_t* data() const { return m_pixels.data(); }
	uint8_t* pixel(int x, int y) { return m_pixels.data() + y * bytesPerLine() + static_cast<size_t>(x) * m_channels; }
	const uint8_t* pixel(int x, int y) const
	{
		return m_pixels.data() + y * bytesPerLine() + static_cast<size_t>(x) * m_channels;
	}

private:
	int m_width = 0;
	int m_height = 0;
	int m_channels = 0;
	std::vector<uint8_t> m_pixels;
};

}  // namespace Kestrova
