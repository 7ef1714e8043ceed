#pragma once

#include <string>

namespace Kestrova {

class MemImage;

/// Image files through Qt's image readers (PNG, JPEG, BMP, ... as the Qt
/// installation offers).
///
/// Any thread: each call works on its own QImage, which Qt allows outside the
/// GUI thread.
namespace QtImageIO {

/// Reads the image file into a new 8-bit image: RGBA when the file has an alpha
/// channel, grey for grey-scale files, RGB otherwise. On success `image` receives
/// the new image, owned by the caller; on failure it is left unchanged and the
/// result is false.
bool readImage(const std::string& path, MemImage*& image);

}  // namespace QtImageIO
}  // namespace Kestrova
