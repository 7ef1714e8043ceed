#include "Tests/Source/Visualization/PanelTestSupport.h"

#include <cstdlib>
#include <mutex>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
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

bool processUntil(const std::function<bool()>& condition, int milliseconds)
{
	QElapsedTimer timer;
	timer.start();
	while (!condition() && timer.elapsed() < milliseconds)
		QApplication::processEvents(QEventLoop::AllEvents, 5);
	return condition();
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
