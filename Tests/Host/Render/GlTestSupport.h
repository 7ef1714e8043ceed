#pragma once

#include <string>

#include <QImage>

class QApplication;
class QColor;

namespace Kestrova {

class ImageView3D;

namespace Testing {

/// The test program's QApplication on a display where GL works without a GPU.
///
/// On first use, before the application exists: starts a private Xvfb server
/// (Mesa's software renderer draws into it), points DISPLAY at it and selects Qt's
/// offscreen platform, which makes its GL contexts through GLX on that display.
/// The server ends with the test process. KESTROVA_TEST_DISPLAY
/// names an existing display to use instead (e.g. a developer's desktop).
///
/// Returns null, with the reason in *reason, when no display can be had (no
/// Xvfb installed); GL tests then skip. Every later call returns the same.
/// Every call makes QtHelpers::runOnMainThread post to the application.
QApplication* glApplication(std::string* reason = nullptr);

/// Shows the view in a window of that size, waits until it has drawn a frame
/// and returns the frame's pixels (logical size, device pixel ratio 1).
QImage renderView(ImageView3D& view, int width = 320, int height = 240);

/// Whether two colours differ by at most tolerance in each channel (0..255).
bool near(const QColor& a, const QColor& b, int tolerance);

}  // namespace Testing
}  // namespace Kestrova
