#include "Host/Gui/QtMainThreadDispatcher.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include <sys/eventfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include "Host/Core/Log.h"
#include "Host/Threading/MainThreadQueue.h"
#include "Host/Threading/RunOnMainThread.h"

namespace Kestrova {
namespace QtHelpers {

namespace {

/// The GUI thread's task queue and the descriptor that wakes its event loop.
///
/// Other threads only queue a task (under the queue's mutex, which orders the
/// task after its post also for thread checkers) and write to the eventfd; they
/// never call into Qt. A Qt event posted from another thread would meet the GUI
/// thread's posts to itself in Qt's posted-event list, guarded by Qt's own lock,
/// which ThreadSanitizer cannot see. The GUI thread runs the queue when the
/// descriptor's notifier fires, inside whatever loop processes its events.
class GuiThreadQueue
{
public:
	GuiThreadQueue()
		: m_wakeUp(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
		, m_wakeUpError(m_wakeUp < 0 ? errno : 0)
	{}

	/// Any thread.
	void post(std::function<void()> task)
	{
		m_tasks.post(std::move(task));
		const std::uint64_t one = 1;
		// Cannot fail short of 2^64 wake-ups that nobody read.
		(void)!write(m_wakeUp, &one, sizeof one);
	}

	/// GUI thread: the application's event loop runs the queue from now on.
	void attach(QCoreApplication& application)
	{
		if (m_notifier)
			return;
		if (m_wakeUp < 0)
		{
			Log::log(Log::Error, "Core.Threading.MainThread",
				std::string("Work handed to the GUI thread cannot wake it (no eventfd: ") + std::strerror(m_wakeUpError) +
					"), so it will not run. Raise the limit of open files and start the application again.");
			return;
		}
		m_notifier = new QSocketNotifier(m_wakeUp, QSocketNotifier::Read, &application);
		QObject::connect(m_notifier, &QSocketNotifier::activated, m_notifier, [this] { runPending(); });
	}

private:
	void runPending()
	{
		std::uint64_t wakeUps = 0;
		(void)!read(m_wakeUp, &wakeUps, sizeof wakeUps);
		m_tasks.processPending();
	}

	const int m_wakeUp;
	const int m_wakeUpError;
	Threading::MainThreadQueue m_tasks;
	/// A child of the application, gone with it (GUI thread only).
	QPointer<QSocketNotifier> m_notifier;
};

GuiThreadQueue& guiThreadQueue()
{
	// Never destroyed: threads may still post while static objects are torn down.
	static GuiThreadQueue* queue = new GuiThreadQueue();
	return *queue;
}

}  // namespace

void installQtMainThreadDispatcher()
{
	if (auto* application = QCoreApplication::instance())
		guiThreadQueue().attach(*application);
	setMainThreadDispatcher([](std::function<void()> task) { guiThreadQueue().post(std::move(task)); });
}

}  // namespace QtHelpers
}  // namespace Kestrova
