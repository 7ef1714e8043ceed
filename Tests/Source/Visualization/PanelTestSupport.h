#pragma once

#include <string>

class QImage;

namespace Kestrova {
namespace Robotics {
namespace Testing {

/// Makes the embedded robot descriptions ("robres://") readable; once per program.
void usePathHandlers();

/// Saves the picture as name.png in $KESTROVA_SCREENSHOT_DIR when that is set.
void saveScreenshot(const QImage& image, const std::string& name);

/// Whether screenshots are asked for ($KESTROVA_SCREENSHOT_DIR).
bool screenshotsWanted();

}  // namespace Testing
}  // namespace Robotics
}  // namespace Kestrova
