#include "Tests/Source/ControlPanels/PanelTestSupport.h"

#include <thread>

#include <QCoreApplication>

#include "Host/Gui/DarkTheme.h"
#include "Host/Gui/QtMainThreadDispatcher.h"
#include "Tests/TestSupport/QtApplication.h"

namespace Kestrova {
namespace Robotics {
namespace Testing {

void setUpPanelApplication()
{
	// Panels look as in the application (their screenshots go into the documentation).
	static const bool themed = [] {
		DarkTheme::apply(Kestrova::Testing::qtApplication());
		return true;
	}();
	(void)themed;
	QtHelpers::installQtMainThreadDispatcher();
}

bool processEventsUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
	const auto deadline = std::chrono::steady_clock::now() + timeout;
	while (true)
	{
		QCoreApplication::processEvents();
		if (condition())
			return true;
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
}

void processEventsFor(std::chrono::milliseconds duration)
{
	processEventsUntil([] { return false; }, duration);
}

}  // namespace Testing
}  // namespace Robotics
}  // namespace Kestrova
