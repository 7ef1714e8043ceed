/*
 * Turns application key events into keyPressed and keyReleased signals, throttled per event type
 * and consumed when blocking is on.
 */
#include "Source/Tracking/Keyboard/KeyboardEventsReceiver.h"

#include <QKeyEvent>

#include "Host/Core/DateTime.h"

namespace Kestrova {
namespace Robotics {

KeyboardEventsReceiver::KeyboardEventsReceiver(QObject* parent, bool blockEventPropagation, unsigned long minIntervalMs)
	: QObject(parent)
	, m_block(blockEventPropagation)
	, m_minInterval(minIntervalMs)
{}

KeyboardEventsReceiver::~KeyboardEventsReceiver() = default;

bool KeyboardEventsReceiver::eventFilter(QObject* watched, QEvent* event)
{
	auto* keyEvent = dynamic_cast<QKeyEvent*>(event);
	if (!keyEvent || keyEvent->isAutoRepeat())
		return QObject::eventFilter(watched, event);

	const uint64_t now = DateTime::currentMillisecondsSinceEpochUtc();
	// The interval is per event type, not per key. With 100 ms, a press reported at 1000 ms hides
	// every other press until 1100 ms, while a release in between is still reported.
	const auto last = m_lastReported.find(event->type());
	// Unsigned on purpose: a clock stepping backwards lets the next event through.
	if (last != m_lastReported.end() && now - last->second < m_minInterval)
		return QObject::eventFilter(watched, event);
	m_lastReported[event->type()] = now;

	switch (event->type())
	{
		// Returning true consumes the event; false lets it go on to its target.
		case QEvent::KeyPress: keyPressed.emitSignal(keyEvent->key()); return m_block.load();
		case QEvent::KeyRelease: keyReleased.emitSignal(keyEvent->key()); return m_block.load();
		default: return QObject::eventFilter(watched, event);
	}
}

}  // namespace Robotics
}  // namespace Kestrova
