#include "Host/Gui/QtMainThreadDispatcher.h"

#include <mutex>

#include <QCoreApplication>
#include <QMetaObject>

#include "Host/Threading/RunOnMainThread.h"

namespace Kestrova {
namespace QtHelpers {

namespace {

/// Held by a posting thread across the post and taken first by the task on the
/// GUI thread: the task is then ordered after everything the post wrote (its
/// captures, Qt's event) also for thread checkers, which cannot see the locks
/// inside Qt's event queue. The GUI thread holds it only for that instant.
std::mutex& handOverMutex()
{
	static std::mutex mutex;
	return mutex;
}

}  // namespace

void installQtMainThreadDispatcher()
{
	setMainThreadDispatcher([](std::function<void()> task) {
		auto* application = QCoreApplication::instance();
		if (!application)
			return;
		std::lock_guard<std::mutex> lock(handOverMutex());
		QMetaObject::invokeMethod(
			application,
			[task = std::move(task)] {
				{
					std::lock_guard<std::mutex> handedOver(handOverMutex());
				}
				task();
			},
			Qt::QueuedConnection);
	});
}

}  // namespace QtHelpers
}  // namespace Kestrova
