#include "Tests/Source/ControlPanels/PanelTestSupport.h"

#include "Host/Gui/DarkTheme.h"
#include "Host/Gui/QtMainThreadDispatcher.h"
#include "Tests/TestSupport/ProcessEventsUntil.h"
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

void processEventsFor(std::chrono::milliseconds duration)
{
	Kestrova::Testing::processEventsUntil([] { return false; }, duration);
}

}  // namespace Testing
}  // namespace Robotics
}  // namespace Kestrova
