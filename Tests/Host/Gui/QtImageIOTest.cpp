/*
 * Saves three 3 by 2 PNG images, in RGB, ARGB and greyscale, to a temporary directory. Reads each
 * back with QtImageIO::readImage and checks its size, channel count and one set pixel. Then checks
 * that a missing file and a non-image file both fail without setting the output pointer.
 */
#include <gtest/gtest.h>

#include <memory>

#include <QImage>

#include "Host/Geometry/MemImage.h"
#include "Host/Gui/QtImageIO.h"
#include "Tests/TestSupport/TemporaryDirectory.h"

using namespace Kestrova;

TEST(QtImageIOTest, ReadsPixelsInTheirChannelLayout)
{
	Testing::TemporaryDirectory directory;
	// 3 x 2 pixels: an odd width, so that Qt's padded lines show if they were copied as they are.
	QImage rgb(3, 2, QImage::Format_RGB888);
	rgb.fill(Qt::black);
	rgb.setPixel(2, 1, qRgb(10, 20, 30));
	QImage rgba(3, 2, QImage::Format_ARGB32);
	rgba.fill(Qt::transparent);
	// Half alpha at (1, 0). The ARGB image must read back with four channels in the order 200,
	// 100, 50, 128.
	rgba.setPixel(1, 0, qRgba(200, 100, 50, 128));
	QImage grey(3, 2, QImage::Format_Grayscale8);
	grey.fill(0);
	grey.setPixel(0, 1, qRgb(77, 77, 77));
	const std::string rgbPath = std::string(directory.path()) + "/rgb.png";
	const std::string rgbaPath = std::string(directory.path()) + "/rgba.png";
	const std::string greyPath = std::string(directory.path()) + "/grey.png";
	ASSERT_TRUE(rgb.save(QString::fromStdString(rgbPath)));
	ASSERT_TRUE(rgba.save(QString::fromStdString(rgbaPath)));
	ASSERT_TRUE(grey.save(QString::fromStdString(greyPath)));

	struct Case
	{
		std::string path;
		int channels;
		int x, y;
		std::vector<int> pixel;
	};
	for (const auto& c :
		std::vector<Case>{{rgbPath, 3, 2, 1, {10, 20, 30}}, {rgbaPath, 4, 1, 0, {200, 100, 50, 128}}, {greyPath, 1, 0, 1, {77}}})
	{
		SCOPED_TRACE(c.path);
		MemImage* read = nullptr;
		ASSERT_TRUE(QtImageIO::readImage(c.path, read));
		// readImage hands back a raw pointer, which the unique_ptr owns from here.
		std::unique_ptr<MemImage> image(read);
		ASSERT_EQ(image->width(), 3);
		ASSERT_EQ(image->height(), 2);
		ASSERT_EQ(image->channels(), c.channels);
		for (int k = 0; k < c.channels; ++k)
			EXPECT_NEAR(image->pixel(c.x, c.y)[k], c.pixel[k], 1) << "channel " << k;
	}

	MemImage* untouched = nullptr;
	EXPECT_FALSE(QtImageIO::readImage(std::string(directory.path()) + "/missing.png", untouched));
	EXPECT_FALSE(QtImageIO::readImage(directory.write("junk.png", "no image"), untouched));
	// Both failures leave the pointer null.
	EXPECT_EQ(untouched, nullptr);
}
