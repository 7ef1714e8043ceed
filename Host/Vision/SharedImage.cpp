/*
 * Stores pixels copy-on-write: copies of an image share one vector through a shared pointer.
 * makeExclusive replaces the vector with a private copy when the use count shows other owners.
 * mutableData and clone both call it, so writing to one image cannot change another.
 */
#include "Host/Vision/SharedImage.h"

#include <algorithm>

namespace Kestrova {

SharedImage::SharedImage(int width, int height, int channels)
{
	// Invalid sizes leave every field zero and no buffer, which empty() reports.
	if (width <= 0 || height <= 0 || (channels != 1 && channels != 3))
		return;
	m_width = width;
	m_height = height;
	m_channels = channels;
	m_pixels = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(width) * height * channels, 0);
}

SharedImage::SharedImage(int width, int height, int channels, const uint8_t* pixels)
	: SharedImage(width, height, channels)
{
	if (m_pixels && pixels)
		std::copy(pixels, pixels + m_pixels->size(), m_pixels->begin());
}

uint8_t* SharedImage::mutableData()
{
	makeExclusive(MainMemory);
	return m_pixels ? m_pixels->data() : nullptr;
}

void SharedImage::makeExclusive(int /*location*/)
{
	// A use count above 1 means another image holds the same buffer.
	if (m_pixels && m_pixels.use_count() > 1)
		m_pixels = std::make_shared<std::vector<uint8_t>>(*m_pixels);
}

std::unique_ptr<SharedImage> SharedImage::clone() const
{
	auto copy = std::make_unique<SharedImage>(*this);
	copy->makeExclusive(MainMemory);
	return copy;
}

}  // namespace Kestrova
