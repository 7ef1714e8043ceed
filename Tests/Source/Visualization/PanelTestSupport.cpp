/*
 * Helpers for panel tests: a one-time registration of the default path handlers through
 * std::call_once, and screenshots that are saved only when KESTROVA_SCREENSHOT_DIR is set, read
 * afresh on each call.
 */
#include "Tests/Source/Visualization/PanelTestSupport.h"

#include <cstdlib>
#include <mutex>

#include <QDir>
#include <QImage>

#include "Source/Common/IO.h"

namespace Kestrova {
namespace Robotics {
namespace Testing {

void usePathHandlers()
{
	static std::once_flag once;
	std::call_once(once, [] { IO::registerDefaultPathHandlers(); });
}

bool screenshotsWanted()
{
	return std::getenv("KESTROVA_SCREENSHOT_DIR") != nullptr;
}

void saveScreenshot(const QImage& image, const std::string& name)
{
	if (const char* directory = std::getenv("KESTROVA_SCREENSHOT_DIR"))
		image.save(QDir(directory).filePath(QString::fromStdString(name + ".png")));
}

}  // namespace Testing
}  // namespace Robotics
}  // namespace Kestrova
