#include "Host/Gui/QtMainThreadDispatcher.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "Host/Threading/RunOnMainThread.h"

namespace Kestrova {
namespace QtHelpers {

void installQtMainThreadDispatcher()
{
	setMainThreadDispatcher([](std::function<void()> task) {
		if (auto* application = QCoreApplication::instance())
			QMetaObject::invokeMethod(application, std::move(task), Qt::QueuedConnection);
	});
}

}  // namespace QtHelpers
}  // namespace Kestrova
