/*
 * Loads an image file into a QImage and picks 4, 1 or 3 channels from whether it has alpha or is
 * grey-scale. It converts the image to the matching 8-bit format and copies it row by row into a
 * newly allocated MemImage, which is handed to the caller.
 */
#include "Host/Gui/QtImageIO.h"

#include <cstring>

#include <QImage>
#include <QString>

#include "Host/Geometry/MemImage.h"

namespace Kestrova {
namespace QtImageIO {

bool readImage(const std::string& path, MemImage*& image)
{
	QImage source(QString::fromStdString(path));
	if (source.isNull())
		return false;
	int channels = 3;
	QImage::Format format = QImage::Format_RGB888;
	// Alpha is tested first, so a grey image with alpha becomes RGBA.
	if (source.hasAlphaChannel())
	{
		channels = 4;
		format = QImage::Format_RGBA8888;
	}
	else if (source.isGrayscale())
	{
		channels = 1;
		format = QImage::Format_Grayscale8;
	}
	const QImage converted = source.convertToFormat(format);
	auto* result = new MemImage(converted.width(), converted.height(), channels);
	// An empty MemImage is freed and counted as failure; `image` stays unchanged.
	if (result->empty())
	{
		delete result;
		return false;
	}
	// QImage pads its lines to 32 bits; MemImage does not.
	for (int y = 0; y < converted.height(); ++y)
		std::memcpy(result->pixel(0, y), converted.constScanLine(y), result->bytesPerLine());
	image = result;
	return true;
}

}  // namespace QtImageIO
}  // namespace Kestrova
