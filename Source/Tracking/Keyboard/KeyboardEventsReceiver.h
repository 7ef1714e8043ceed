#pragma once

#include <atomic>
#include <cstdint>
#include <map>

#include <QEvent>
#include <QObject>

#include "Host/Signals/Signal.h"

namespace Kestrova {
namespace Robotics {

/// An event filter that reports key presses and releases as host signals.
/// An event is reported only when at least the minimum interval has passed
/// since the last reported event of the same event type (press or release,
/// whatever the key); auto-repeats are never reported. Reported events are
/// consumed when blocking is on; all others continue to their target.
///
/// Threads: filtering runs on the thread of the filtered object (the GUI
/// thread) and emits there; the time table is used only there. The blocking
/// flag is atomic and may be set from any thread.
class KeyboardEventsReceiver : public QObject
{
	Q_OBJECT

public:
	KeyboardEventsReceiver(QObject* parent, bool blockEventPropagation, unsigned long minIntervalMs);
	~KeyboardEventsReceiver() override;

	void blockEventPropagation(bool block) { m_block.store(block); }

	bool eventFilter(QObject* watched, QEvent* event) override;

	SignalImpl<false, int> keyPressed;
	SignalImpl<false, int> keyReleased;

private:
	std::atomic<bool> m_block;
	std::map<QEvent::Type, uint64_t> m_lastReported;
	uint64_t m_minInterval;
};

}  // namespace Robotics
}  // namespace Kestrova
