/*
 * Reports mouse activity as host signals. A QTimer started in the constructor polls the global
 * cursor position at the frame rate and emits it with y negated, whether or not the filter is
 * installed. Once installed, eventFilter turns button presses and releases into button signals,
 * throttled per event type, and wheel events into unit steps. Reported buttons and wheel events
 * are swallowed or passed on according to the atomic blocking flag; every other event goes to the
 * base filter.
 */
#include "Source/Tracking/Keyboard/MouseEventsReceiver.h"

#include <QCursor>
#include <QMouseEvent>
#include <QWheelEvent>

#include "Host/Core/DateTime.h"

namespace Kestrova {
namespace Robotics {

MouseEventsReceiver::MouseEventsReceiver(QObject* parent, int frameRate, bool blockEventPropagation, unsigned long minIntervalMs)
	: QObject(parent)
	, m_frameRate(frameRate)
	, m_block(blockEventPropagation)
	, m_minInterval(minIntervalMs)
{
	QObject::connect(&m_timer, &QTimer::timeout, this, &MouseEventsReceiver::trackMousePosition);
	// The timer starts here, so positions are emitted from construction on.
	m_timer.start(timerInterval(frameRate));
}

MouseEventsReceiver::~MouseEventsReceiver() = default;

int MouseEventsReceiver::timerInterval(int frameRate)
{
	// For example, 60 fps gives 1 / 0.06 = 16.67, truncated to 16 ms; 1000 fps gives 1 ms.
	return static_cast<int>(1.0 / (frameRate / 1000.0));
}

void MouseEventsReceiver::trackMousePosition() const
{
	const QPoint p = QCursor::pos();
	// Qt screen y grows downward, so (100, 200) is emitted as (100, -200).
	mousePosition.emitSignal(Eigen::Vector2i(p.x(), -p.y()));
}

bool MouseEventsReceiver::eventFilter(QObject* watched, QEvent* event)
{
	if (!event)
		return QObject::eventFilter(watched, event);
	if (auto* mouse = dynamic_cast<QMouseEvent*>(event))
	{
		const uint64_t now = DateTime::currentMillisecondsSinceEpochUtc();
		// Each event type keeps its own last-report time. With a 50 ms interval, presses at 1000,
		// 1030 and 1060 ms are reported at 1000 and 1060 only. A skipped event does not move the
		// time forward.
		const auto last = m_lastReported.find(event->type());
		if (last != m_lastReported.end() && now - last->second < m_minInterval)
			return QObject::eventFilter(watched, event);
		m_lastReported[event->type()] = now;
		if (event->type() == QEvent::MouseButtonPress)
		{
			buttonPressed.emitSignal(mouse->button());
			// Returning true keeps the event from reaching the watched object.
			return m_block.load();
		}
		if (event->type() == QEvent::MouseButtonRelease)
		{
			buttonReleased.emitSignal(mouse->button());
			return m_block.load();
		}
		return QObject::eventFilter(watched, event);
	}
	if (auto* wheel = dynamic_cast<QWheelEvent*>(event); wheel && event->type() == QEvent::Wheel)
	{
		const QPoint angle = wheel->angleDelta();
		// Vertical steps win; horizontal is used only when vertical is zero. For example, (120, 0)
		// gives 120.
		const int delta = angle.y() != 0 ? angle.y() : angle.x();
		if (delta != 0)
		{
			// Only the sign survives, so 240 and 120 both emit (1, 1).
			const double step = delta > 0 ? 1.0 : -1.0;
			wheelMoved.emitSignal(Eigen::Vector2d(step, step));
		}
		// A zero-delta wheel event emits nothing but still follows the blocking flag.
		return m_block.load();
	}
	return QObject::eventFilter(watched, event);
}

}  // namespace Robotics
}  // namespace Kestrova
